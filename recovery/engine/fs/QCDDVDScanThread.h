#pragma once
#include "recovery/engine/fs/ScanThread.h"

#include <functional>

class DiscScanner;

// Runs the optical scanner over the disc in the drive. The scanner is made
// anew for every optical scan, so it is looked up at each job.
class QCDDVDScanThread final : public RelayScanThread
{
    Q_OBJECT

public:
    using ScannerSource = std::function<DiscScanner*()>;

    explicit QCDDVDScanThread(ScannerSource scanner = {}, QObject* parent = nullptr);
    ~QCDDVDScanThread() override;

    bool StartThread() { return ScanThread::StartThread(false); }

private:
    void BeginJob() override;
    void RunScan() override;
    DiscScanner* ConnectSignals();

    ScannerSource m_Scanner;
};
