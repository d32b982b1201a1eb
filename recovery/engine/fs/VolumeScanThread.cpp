#include "recovery/engine/fs/VolumeScanThread.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/FileSysScanner.h"

VolumeScanThread::VolumeScanThread(Shape shape, ScannerSource scanner, QObject* parent)
    : RelayScanThread(parent), m_Shape(shape), m_Scanner(std::move(scanner))
{
}

VolumeScanThread::~VolumeScanThread()
{
    WaitForJobEnd();
}

void VolumeScanThread::RunScan()
{
    if (m_Shape.initialText)
        emit SetInitialText();
    FileSysScanner* scanner = m_Scanner ? m_Scanner() : nullptr;
    if (!scanner)
        return;
    RelaySignals(scanner, m_Shape.statusMsg, true);
    if (bDeepScan) {
        scanner->FreeScanData();
        scanner->Reset();
        InitializeScanner(scanner);
        App().bScannerFlagC = 1;
        emit OnStopProcess(1);
        scanner->DeepScan();
        return;
    }
    if (m_Shape.resetBeforeQuick)
        scanner->Reset();
    if (m_Shape.stopButtonFirst)
        emit OnStopProcess(1);
    InitializeScanner(scanner);
    if (!m_Shape.stopButtonFirst)
        emit OnStopProcess(1);
    scanner->StartScan();
}

void VolumeScanThread::InitializeScanner(FileSysScanner* scanner)
{
    ScanRequest request = App().CurrentScanRequest();
    request.deep = bDeepScan;
    PrepareRequest(request);
    scanner->Initialize(request);
}
