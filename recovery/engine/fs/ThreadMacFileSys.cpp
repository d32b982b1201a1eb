#include "recovery/engine/fs/ThreadMacFileSys.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/hfs/MacFileSys.h"

ThreadMacFileSys::ThreadMacFileSys(ScannerSource scanner, QObject* parent)
    : ScanThread(parent), m_Scanner(std::move(scanner))
{
}

ThreadMacFileSys::~ThreadMacFileSys()
{
    WaitForJobEnd();
}

void ThreadMacFileSys::RelaySignals(MacFileSys* s)
{
    // UniqueConnection: a second job must not deliver every signal twice.
    const auto unique = Qt::UniqueConnection;
    connect(s, &MacFileSys::ResetPixmap, this, &ScanThread::ResetPixmap, unique);
    connect(s, &MacFileSys::OnResetProgress, this, &ScanThread::OnResetProgress, unique);
    connect(s, &MacFileSys::ProcessInfo, this, &ScanThread::ProcessInfo, unique);
    connect(s, &MacFileSys::SetMaxProgress, this, &ScanThread::SetMaxProgress, unique);
    connect(s, &MacFileSys::SetProgress, this, &ScanThread::SetProgress, unique);
    connect(s, &MacFileSys::HideMacFileSysWidget, this, &ScanThread::HideMacFileSysWidget, unique);
    connect(s, &MacFileSys::OnSetStatusMsg, this, &ScanThread::OnSetStatusMsg, unique);
    connect(s, &MacFileSys::PhaseMsgEnd, this, &ScanThread::PhaseMsgEnd, unique);
    connect(s, &MacFileSys::PhaseMsgStart, this, &ScanThread::PhaseMsgStart, unique);
    connect(s, &MacFileSys::HFS_PLUSRunningPreview, this, &ThreadMacFileSys::HFS_PLUSRunningPreview, unique);
    connect(s, &ScannerSignals::ScanNotice, this, &ScanThread::KeepNotice,
            Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
}

void ThreadMacFileSys::RunScan()
{
    GlobalApp& app = App();
    MacFileSys* scanner = m_Scanner ? m_Scanner() : app.m_pMacFileSys;
    if (!scanner)
        return;
    RelaySignals(scanner);
    if (bDeepScan)
        scanner->FreeScanData();
    scanner->Reset();
    ScanRequest request = app.CurrentScanRequest();
    request.deep = bDeepScan;
    scanner->Initialize(request);
    emit OnStopProcess(1);
    if (!bDeepScan) {
        scanner->StartScan();
        return;
    }
    app.bScannerFlagC = 1;
    scanner->DeepScan();
}
