#include "recovery/fs/FileSysScanner.h"

#include "recovery/app/GlobalApp.h"
#include "recovery/fs/ScanResultsLink.h"

#include <QElapsedTimer>
#include <QThread>

namespace {

constexpr qint64 kSwitchNoticeMs = 1500;
constexpr unsigned long kSwitchPollMs = 20;

}  // namespace

FileSysScanner::FileSysScanner(QObject* parent)
    : ScannerSignals(parent)
{
}

FileSysScanner::~FileSysScanner() = default;

void FileSysScanner::SwitchToDeepScan(ScanResultsLink* link, quint64 start, quint64 end, const QString& path,
                                      bool image)
{
    GlobalApp& app = App();
    app.bQuickScan = 0;
    app.bDeepScan = 1;
    app.m_pScanResults = app.m_pScanWindow;
    if (link) {
        // The notice stays up for its time unless the user stops meanwhile.
        link->ShowSwitchToDeepScanMode();
        QElapsedTimer shown;
        shown.start();
        while (!app.bStopFlag && shown.elapsed() < kSwitchNoticeMs)
            QThread::msleep(kSwitchPollMs);
        link->ShowSwitchToDeepScanModeClose();
    }
    if (app.bStopFlag)
        return;
    Cleanup();
    Reset();
    app.UpdateCategoryFlags();
    app.BuildExtensionList();
    Initialize(start, end, path, image);
    app.bScannerFlagC = 1;
    DeepScan();
}
