#include "recovery/engine/fs/ScanThread.h"

#include "recovery/engine/app/GlobalApp.h"
#include "common/SectorRead.h"
#include "common/SourceIdentity.h"
#include "recovery/engine/fs/FileSysScanner.h"

#include <QElapsedTimer>
#include <QMutexLocker>

ScanThread::ScanThread(QObject* parent)
    : QThread(parent)
{
}

ScanThread::~ScanThread()
{
    WaitForJobEnd();
}

void ScanThread::WaitForJobEnd()
{
    m_WaitCondition.wakeAll();
    wait();
}

bool ScanThread::StartThread(bool deepScan, bool newSource)
{
    if (!m_Mutex.tryLock())
        return false;   // a job is running
    bool started = false;
    if (!m_bJobPending) {
        // The last job has ended and its thread is only leaving run(): this
        // wait is short, and start() on a thread still running would do nothing.
        wait();
        bDeepScan = deepScan;
        m_bNewSource = newSource;
        // A stop meant for an earlier job must not cancel this one.
        App().bStopFlag = 0;
        m_bJobPending = true;
        start(QThread::LowPriority);
        started = true;
    }
    m_Mutex.unlock();
    return started;
}

void ScanThread::run()
{
    QMutexLocker lock(&m_Mutex);
    GlobalApp& app = App();
    app.bBusy = 1;
    // New results are not yet in any scan file.
    app.bSavedScanFlag = 0;
    m_qwReadFailures = 0;
    m_bSourceGone = false;
    app.dwPartlyReadFolders = 0;
    {
        QMutexLocker notices(&m_NoticeLock);
        m_Notices.clear();
    }
    // The readers of a deep scan report from threads of their own.
    QMutex watchLock;
    std::atomic<quint64> goodReads{0};
    quint64 goodAtLastFailure = 0;
    quint64 failuresInARow = 0;
    QElapsedTimer lastShown;
    SetReadFailureObserver(
        [&](qint64 sector) {
            const quint64 failures = ++m_qwReadFailures;
            QMutexLocker watch(&watchLock);
            const quint64 good = goodReads.load(std::memory_order_relaxed);
            failuresInARow = good == goodAtLastFailure ? failuresInARow + 1 : 1;
            goodAtLastFailure = good;
            if (failuresInARow >= kGoneAfterFailures && !m_bSourceGone) {
                // One bad area, however long, is read past: the source is gone
                // only when it does not answer further on either.
                if (SourceAnswersAfter(sector)) {
                    failuresInARow = 0;
                } else {
                    // Reading on would fail for hours and show nothing: the scan ends with what it has.
                    m_bSourceGone = true;
                    app.bStopFlag = ScanRequest::kSourceGone;
                    emit ReadErrorInfo(tr("The source stopped answering: the scan ends here."));
                    return;
                }
            }
            // A medium that is gone fails every read: the status line is not flooded.
            if (m_bSourceGone || (failures != 1 && !lastShown.hasExpired(100)))
                return;
            lastShown.start();
            emit ReadErrorInfo(tr("Disk Read Error on sector no ") + QString::number(sector));
        },
        &goodReads);
    if (m_bNewSource)
        NoteScanSource();
    BeginJob();
    if (!app.bStopFlag)
        RunScan();
    SetReadFailureObserver({});
    const QString summary = GlobalApp::GetTotalSizeString(app.qwFoundSize, app.dwFileCount, app.dwScanCountB);
    emit HideMacFileSysWidget(summary);
    emit SetExpandedTree();
    emit ShowRootChildItems(app.bStopFlag == 0);
    app.bBusy = 0;
    app.bStopFlag = 0;
    m_bJobPending = false;
}

// What the source is now is what every later read for this scan must find there.
void ScanThread::NoteScanSource()
{
    GlobalApp& app = App();
    if (!app.bOpticalSource && app.m_pCurrentDrive)
        StampSourceIdentity(app.m_pCurrentDrive);
}

QStringList ScanThread::Notices() const
{
    QMutexLocker lock(&m_NoticeLock);
    return m_Notices;
}

void ScanThread::KeepNotice(const QString& text)
{
    {
        // A quick scan that turns deep reads the same volume twice: one word is enough.
        QMutexLocker lock(&m_NoticeLock);
        if (m_Notices.contains(text))
            return;
        m_Notices << text;
    }
    emit ScanNoticeInfo(text);
}

void RelayScanThread::RelaySignals(ScannerSignals* scanner, bool statusMsg, bool phases)
{
    if (!scanner)
        return;
    // UniqueConnection: a second job on the same scanner must not deliver
    // every signal twice.
    const auto unique = Qt::UniqueConnection;
    connect(scanner, &ScannerSignals::SetMaxProgressValue, this, &RelayScanThread::SetProgressMaxValueForFile, unique);
    connect(scanner, &ScannerSignals::SetProgressValue, this, &RelayScanThread::SetProgressValueForSearching, unique);
    connect(scanner, &ScannerSignals::ProcessInfo, this, &RelayScanThread::ShowProcessInfo, unique);
    connect(scanner, &ScannerSignals::StopProcess, this, &ScanThread::OnStopProcess, unique);
    connect(scanner, &ScannerSignals::ScanNotice, this, &ScanThread::KeepNotice,
            Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
    if (statusMsg)
        connect(scanner, &ScannerSignals::SetStatusMsg, this, &ScanThread::OnSetStatusMsg, unique);
    if (phases) {
        connect(scanner, &ScannerSignals::ResetProgress, this, &ScanThread::OnResetProgress, unique);
        connect(scanner, &ScannerSignals::PhaseMsgEnd, this, &ScanThread::PhaseMsgEnd, unique);
        connect(scanner, &ScannerSignals::PhaseMsgStart, this, &ScanThread::PhaseMsgStart, unique);
    }
}
