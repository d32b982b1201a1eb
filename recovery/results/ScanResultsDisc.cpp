#include "recovery/app/GlobalApp.h"
#include "recovery/fs/optical/CDFilesys.h"
#include "recovery/results/ScanResults.h"

// Each disc scan gets a scanner of its own, working from a copy of the
// selected drive's disc; the previous one is freed. The drive list has opened
// the disc for this scan, so the scanner reads through that descriptor.
void ScanResults::RunDiscScan()
{
    GlobalApp& app = App();
    app.bQuickScan = 1;
    app.bDeepScan = 0;
    app.UpdateCategoryFlags();
    app.BuildExtensionList();
    app.m_ScanClock.start();
    delete app.m_pCDFilesys;
    auto* scanner = new CDFilesys;
    scanner->SetResultStore(this);
    app.m_pCDFilesys = scanner;
    m_CDDVDScanThread.StartThread();
}
