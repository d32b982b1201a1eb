#pragma once
#include <QObject>
#include <QString>

#include "recovery/fs/ScanResultTarget.h"

class ScanResultsLink;

// The progress signals every scanner that a scan thread drives sends.
class ScannerSignals : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void ResetProgress();
    void SetMaxProgressValue(unsigned long maximum);
    void SetProgressValue(unsigned long value);
    void ProcessInfo(const QString& text);
    void SetStatusMsg(bool refresh);
    void StopProcess(int enable);
    void PhaseMsgEnd();
    void PhaseMsgStart(unsigned int phase);
};

// The entry points a volume scan thread calls. The FAT, exFAT, NTFS and APFS
// scanners implement it.
class FileSysScanner : public ScannerSignals, public ScanResultTarget
{
    Q_OBJECT

public:
    explicit FileSysScanner(QObject* parent = nullptr);
    ~FileSysScanner() override;

    // Takes the volume range [start, end) in sectors, the path to open and
    // whether it is a whole image file.
    virtual void Initialize(quint64 startSector, quint64 endSector, const QString& path, bool image) = 0;
    virtual void Cleanup() = 0;     // frees what the last scan built
    virtual void Reset() = 0;       // zeroes the scan state
    virtual void StartScan() = 0;   // quick scan; turns itself into a deep scan when it must
    virtual void DeepScan() = 0;

protected:
    // A quick scan that found nothing: the window's notice, then (unless the
    // user stopped) the scanner made afresh over the same range and a deep scan.
    void SwitchToDeepScan(ScanResultsLink* link, quint64 start, quint64 end, const QString& path, bool image);
};

// The optical scanner: the disc in the drive, scanned as a whole.
class DiscScanner : public ScannerSignals
{
    Q_OBJECT

public:
    using ScannerSignals::ScannerSignals;

    struct DiscState {
        bool present = false;
        bool blank = false;
        quint8 kind = 0;   // 1, 2 or 3 from the kinds of the disc's sessions
    };
    virtual DiscState CurrentDisc() const = 0;
    virtual void SetDevicePath(bool byPath) = 0;
    virtual void ScanDisc() = 0;
};
