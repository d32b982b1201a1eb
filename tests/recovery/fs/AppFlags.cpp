#include "AppFlags.h"

#include "recovery/app/GlobalApp.h"

void SetScanFlags(bool quick, bool deep)
{
    GlobalApp& app = App();
    app.bAllCategories = 1;
    app.bStopFlag = 0;
    app.bQuickScan = quick ? 1 : 0;
    app.bDeepScan = deep ? 1 : 0;
}

void ClearScanFlags()
{
    GlobalApp& app = App();
    app.bStopFlag = app.bBusy = 0;
    app.bQuickScan = app.bDeepScan = 0;
    app.bScannerFlagC = 0;
    app.bAllCategories = 1;
    app.m_pCurrentDrive = nullptr;
}

void SetRecoverEverything(bool on)
{
    GlobalApp& app = App();
    app.bRecoverEverything = on ? 1 : 0;
    app.BuildExtensionList();
}

void SetSaveFlags()
{
    GlobalApp& app = App();
    app.bListMode = 1;
    app.m_hashEntryAux.clear();
}

void ClearSaveFlags()
{
    GlobalApp& app = App();
    app.bBusy = 0;
    app.bListMode = 0;
    app.m_hashEntryAux.clear();
    app.bSkip = app.bSkipAll = app.bRename = app.bRenameAll = app.bOverwrite = app.bOverwriteAll = 0;
    app.m_CurrentMarkedTotals = ListCounters();
}
