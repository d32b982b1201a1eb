#include "recovery/gui/app/WindowOpeners.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/app/MainChrome.h"
#include "recovery/gui/image/CreateImage.h"
#include "recovery/gui/image/LoadImageWindow.h"
#include "recovery/gui/lostvolume/SearchLostVolume.h"
#include "recovery/gui/scanfile/LoadScanWindow.h"

#include <QMainWindow>

LoadScanWindow* OpenLoadScanWindow(QMainWindow* from)
{
    auto* window = new LoadScanWindow(nullptr);
    HandOver(from, window, true);
    window->InitPage();
    return window;
}

LoadImageWindow* OpenLoadImageWindow(QMainWindow* from)
{
    auto* window = new LoadImageWindow(nullptr);
    window->StartWithDeepScanOff();
    HandOver(from, window, true);
    window->InitPage();
    return window;
}

CreateImage* OpenCreateImageWindow(QMainWindow* from)
{
    CreateImage* window = App().m_pCreateImage;
    // Showing it forgets the source and rebuilds the tree.
    if (window)
        HandOver(from, window, true);
    return window;
}

SearchLostVolume* ReplaceLostVolumeWindow()
{
    GlobalApp& app = App();
    if (SearchLostVolume* old = app.m_pSearchLostVolume) {
        old->disconnect();
        old->deleteLater();
    }
    app.m_pSearchLostVolume = new SearchLostVolume(nullptr);
    return app.m_pSearchLostVolume;
}

void ShowLostVolumeWindow(QMainWindow* from, SearchLostVolume* window)
{
    window->ResetDeepScanSwitch();
    window->OnSetSliderImage();
    window->HideDeepScanHint();
    HandOver(from, window, false);
}
