/*
 * Turns the application's current drive into a sector range and device path, then runs a quick or
 * deep scan over them with the scanner that m_Scanner supplies. RunScan drives it: signals are
 * relayed first, PrepareSource fills the range and path members, and InitializeScanner passes them
 * on, so that order must hold. Without a scanner the run ends early.
 */
#include "recovery/fs/VolumeScanThread.h"

#include "common/Drive.h"
#include "recovery/app/GlobalApp.h"
#include "recovery/fs/FileSysScanner.h"
#include "recovery/fs/ImageTrailerRead.h"

VolumeScanThread::VolumeScanThread(Shape shape, ScannerSource scanner, QObject* parent)
    : RelayScanThread(parent), m_Shape(shape), m_Scanner(std::move(scanner))
{
}

VolumeScanThread::~VolumeScanThread()
{
    // The running job uses m_Shape and m_Scanner, which are destroyed before the base destructor
    // starts, so the wait has to happen here.
    WaitForJobEnd();
}

void VolumeScanThread::PrepareSource()
{
    const Drive* d = App().m_pCurrentDrive;
    if (!d)
        return;
    const QString devicePath = GetUtf16Field(d->DevicePath, sizeof d->DevicePath, d->dwDevicePathBytes);
    // A drive with a parent is a slice of it: start 2048 with 1000 sectors gives the end 3048, one
    // past the last sector.
    if (d->dwParentId != 0) {
        llStartSector = d->llStartSector;
        llEndSector = d->llStartSector + d->llSectorCount;
        strDevicePath = devicePath;
    } else if (d->dwKind == 1) {
        if (d->bExternal > 1)
            return;
        // Whole disks are counted in 512-byte units, whatever their sector size.
        llStartSector = 0;
        llEndSector = d->llTotalBytes / 512;
        strDevicePath = devicePath;
    } else if (d->dwKind == 5 || d->dwKind == 7 || d->dwKind == 8) {
        const QString image = GetUtf16Field(d->DisplayName, sizeof d->DisplayName, d->dwNameBytes);
        quint64 sectors = 0;
        // An image whose size can't be read leaves the range and path as they were.
        if (!ReadImageSectorCount(image, &sectors))
            return;
        llStartSector = 0;
        llEndSector = sectors;
        strDevicePath = devicePath;
    }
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
        scanner->Cleanup();
        scanner->Reset();
        PrepareSource();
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
    PrepareSource();
    InitializeScanner(scanner);
    if (!m_Shape.stopButtonFirst)
        emit OnStopProcess(1);
    scanner->StartScan();
}

void VolumeScanThread::InitializeScanner(FileSysScanner* scanner)
{
    scanner->Initialize(llStartSector, llEndSector, strDevicePath, App().bImageSource != 0);
}
