/*
 * Holds what the volume scanners share: the request and serial of the scan a scanner holds, checks
 * of a volume's range against the bytes its source has, and the step from a quick scan to a deep
 * one. SwitchToDeepScan binds the scanner's own virtual methods into steps, and
 * SwitchQuickToDeepScan runs them in a fixed order around the application's scan flags. The hooks
 * for handed-over HFS nodes have defaults here for scanners that keep none.
 */
#include "recovery/engine/fs/FileSysScanner.h"

#include "common/Drive.h"
#include "common/SectorRead.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/ScanResultsLink.h"
#include "recovery/engine/fs/ForeignNodeSource.h"
#include "recovery/engine/settings/SelectedFileTypeList.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <atomic>

namespace {

constexpr qint64 kSwitchNoticeMs = 1500;
constexpr unsigned long kSwitchPollMs = 20;

}  // namespace

// A stop during the notice returns before the first step, so what the quick scan built is still
// there, although the application flags already say deep. The deep flag must be set before the
// extension list is rebuilt, and that list before initialize, which reads the chosen types.
void SwitchQuickToDeepScan(ScanResultsLink* link, const ScanRequest& request, const DeepScanSteps& steps)
{
    GlobalApp& app = App();
    app.bQuickScan = 0;
    app.bDeepScan = 1;
    app.m_pScanResults = app.m_pScanWindow;
    if (link) {
        link->ShowSwitchToDeepScanMode();
        QElapsedTimer shown;
        shown.start();
        // Blocks the calling thread, but in 20 ms slices so that a stop cuts the notice short.
        while (!request.Stopped() && shown.elapsed() < kSwitchNoticeMs)
            QThread::msleep(kSwitchPollMs);
        link->ShowSwitchToDeepScanModeClose();
    }
    if (request.Stopped())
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

// A source whose size reads as 0 counts as unknown and the asked range stands. With 1,000,000
// bytes in 512-byte sectors the source holds 1953 sectors, so [1900, 2100) gives 53 instead of
// 200.
quint64 FileSysScanner::HeldSectors(const QString& path, quint64 start, quint64 end, quint32 sectorSize)
{
    const quint64 asked = end > start ? end - start : 0;
    const int fd = OpenDevice(path);
    const quint64 bytes = SourceBytes(fd);
    CloseDevice(fd);
    if (bytes == 0 || sectorSize == 0)
        return asked;
    const quint64 sectors = bytes / sectorSize;
    return std::min(asked, sectors > start ? sectors - start : 0);
}

void FileSysScanner::NoteIfLargerThanSource(const QString& path, quint64 startByte, quint64 volumeBytes)
{
    const int fd = OpenDevice(path);
    const quint64 bytes = SourceBytes(fd);
    CloseDevice(fd);
    // Subtracting after the first test avoids the sum startByte + volumeBytes, which could
    // overflow for sizes taken from a damaged volume.
    if (bytes != 0 && volumeBytes != 0 && (startByte >= bytes || volumeBytes > bytes - startByte))
        NoteVolumeLargerThanSource();
}

void FileSysScanner::NoteVolumeLargerThanSource()
{
    // Short: the summary shows it beside the counts, in two lines.
    emit ScanNotice(tr("The volume is larger than its source"));
}

void FileSysScanner::TakeNewScanSerial()
{
    // Shared by all scanners and atomic, since they may run on different threads. It begins at 1,
    // so a serial of 0 means no source was taken yet.
    static std::atomic<quint64> next{1};
    m_llScanSerial = next++;
}

void FileSysScanner::TakeRequest(const ScanRequest& request)
{
    m_Request = request;
    TakeNewScanSerial();
}

quint32 FileSysScanner::SourceSectorSize(const Drive& drive)
{
    const quint32 size = drive.dwSectorSize;
    // The last test accepts powers of two only: 4096 & 4095 is 0, while 1000 & 999 is not, so 1000
    // falls back to 512.
    const bool plausible = size >= 512 && size <= 8192 && (size & (size - 1)) == 0;
    return plausible ? size : 512;
}

QString FileSysScanner::OneRunGuess(const tagNTDIR&) const
{
    return QString();
}

QString FileSysScanner::RunsShortReason() const
{
    return QString();
}

ForeignNodeSource FileSysScanner::HfsNodeSource() const
{
    return ForeignNodeSource();
}

bool FileSysScanner::HoldsNodesHandedOverFrom(const ForeignNodeSource&) const
{
    return false;
}

// Having no nodes to store is no failure; false would tell the caller that the scan cannot be
// stored.
bool FileSysScanner::FillHandedOverNodeHeader(ScanFile::Header*) const
{
    return true;
}

void FileSysScanner::WriteFoundNodeLists(ScanFile::Writer&) const
{
}

bool FileSysScanner::ReadHandedOverNodes(ScanFile::Reader&, const ScanFile::Header&, const ForeignNodeSource&)
{
    return true;
}

void FileSysScanner::SwitchToDeepScan(ScanResultsLink* link)
{
    // A copy: Reset may clear what the request's fields were taken from.
    ScanRequest deep = m_Request;
    deep.deep = true;
    SwitchQuickToDeepScan(link, m_Request, {[this] { FreeScanData(); }, [this] { Reset(); },
                                 [this, deep]() mutable {
                                     // The choice of kinds and types is made again for the deep scan.
                                     deep.kinds = App().ChosenKinds();
                                     deep.types = CurrentSelectedFileTypes(App());
                                     Initialize(deep);
                                 },
                                 [this] { DeepScan(); }});
}
