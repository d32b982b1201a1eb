/*
 * Deletes the windows that the global app object points to, together with its scanners, so that a
 * later test does not meet stale objects.
 */
#include "GuiTestSupport.h"

#include "recovery/bootable/QCreateBootable.h"
#include "recovery/drives/DriveListWindow.h"
#include "recovery/image/CreateImage.h"
#include "recovery/lostvolume/SearchLostVolume.h"
#include "recovery/results/ScanResults.h"
#include "recovery/settings/QPreferencesMainWindow.h"
#include "recovery/settings/UpdatePreference.h"

void ReleaseHomeWindowObjects()
{
    GlobalApp& app = App();
    delete app.m_pScanResults;
    delete app.m_pDriveListWindow;
    delete app.m_pCreateImage;
    delete app.m_pSearchLostVolume;
    delete app.m_pPreferences;
    delete app.m_pUpdatePreference;
    delete app.m_pCreateBootable;
    // Cleared pointers make a second call harmless, as deleting null does nothing.
    app.m_pScanResults = nullptr;
    app.m_pDriveListWindow = nullptr;
    app.m_pCreateImage = nullptr;
    app.m_pSearchLostVolume = nullptr;
    app.m_pPreferences = nullptr;
    app.m_pUpdatePreference = nullptr;
    app.m_pCreateBootable = nullptr;
    // The main window is only forgotten here, not deleted; that is left to its owner.
    app.m_pMainWindow = nullptr;
    app.DeleteScanners();
}
