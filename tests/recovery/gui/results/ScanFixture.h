#pragma once
#include "ScanSummary.h"
#include "TestSupport.h"

#include "recovery/engine/app/GlobalApp.h"

#include <QSettings>

#include <gtest/gtest.h>

// A scan started from the results window, with its settings in a folder of
// its own and every category and kind of file looked for.
class ScanFixture : public ::testing::Test
{
protected:
    void UseScanSettings()
    {
        CloseAllScanSummaries(); // one an earlier test left open is not this scan's
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        GlobalApp& app = App();
        app.bAllCategories = 1;
        app.bRecoverEverything = 1;
    }
    // The scan flags back at rest and the file kinds as the settings have them.
    static void ResetScanFlags()
    {
        GlobalApp& app = App();
        app.bQuickScan = app.bDeepScan = app.bStopFlag = 0;
        app.bRecoverEverything = 0;
        app.BuildExtensionList();
    }

    TempDir settingsDir;
};
