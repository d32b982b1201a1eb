#include "recovery/fs/FileSysScanner.h"

#include "recovery/app/GlobalApp.h"
#include "recovery/fs/ScanResultsLink.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>

namespace {

constexpr qint64 kSwitchNoticeMs = 1500;
constexpr unsigned long kSwitchPollMs = 20;

}  // namespace

void SwitchQuickToDeepScan(ScanResultsLink* link, const DeepScanSteps& steps)
{
    GlobalApp& app = App();
    app.bQuickScan = 0;
    app.bDeepScan = 1;
    app.m_pScanResults = app.m_pScanWindow;
    if (link) {
        link->ShowSwitchToDeepScanMode();
        QElapsedTimer shown;
        shown.start();
        while (!app.bStopFlag && shown.elapsed() < kSwitchNoticeMs)
            QThread::msleep(kSwitchPollMs);
        link->ShowSwitchToDeepScanModeClose();
    }
    if (app.bStopFlag)
        return;
    steps.cleanup();
    steps.reset();
    app.UpdateCategoryFlags();
    app.BuildExtensionList();
    steps.initialize();
    app.bScannerFlagC = 1;
    steps.deepScan();
}

FileSysScanner::FileSysScanner(QObject* parent)
    : ScannerSignals(parent)
{
}

FileSysScanner::~FileSysScanner() = default;

void FileSysScanner::TakeNewScanSerial()
{
    static std::atomic<quint64> next{1};
    m_llScanSerial = next++;
}

void FileSysScanner::SwitchToDeepScan(ScanResultsLink* link, quint64 start, quint64 end, const QString& path,
                                      bool image)
{
    // A copy: the path may be the scanner's own member, which Reset may clear.
    SwitchQuickToDeepScan(link, {[this] { Cleanup(); }, [this] { Reset(); },
                                 [this, start, end, path = QString(path), image] { Initialize(start, end, path, image); },
                                 [this] { DeepScan(); }});
}
