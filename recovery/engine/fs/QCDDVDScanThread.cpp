#include "recovery/engine/fs/QCDDVDScanThread.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/FileSysScanner.h"
#include "recovery/engine/fs/optical/CDFilesys.h"

QCDDVDScanThread::QCDDVDScanThread(ScannerSource scanner, QObject* parent)
    : RelayScanThread(parent), m_Scanner(std::move(scanner))
{
}

QCDDVDScanThread::~QCDDVDScanThread()
{
    WaitForJobEnd();
}

void QCDDVDScanThread::BeginJob()
{
    App().bSavedScanFlag = 0;
}

DiscScanner* QCDDVDScanThread::ConnectSignals()
{
    // Without a source of its own the thread runs the scanner of the current disc scan.
    DiscScanner* scanner = m_Scanner ? m_Scanner() : App().m_pCDFilesys;
    RelaySignals(scanner, true, false);
    return scanner;
}

void QCDDVDScanThread::RunScan()
{
    DiscScanner* scanner = ConnectSignals();
    if (!scanner)
        return;
    const DiscScanner::DiscState disc = scanner->CurrentDisc();
    if (!disc.present || disc.blank)
        return;
    scanner->SetDevicePath(false);   // read through the scanner's open descriptor
    if (disc.kind == 1)
        return;
    scanner->TakeRequest(App().ScanRequestFor(0, 0, QString(), false));
    scanner->ScanDisc();
}
