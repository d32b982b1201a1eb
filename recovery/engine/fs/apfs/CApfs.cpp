#include "recovery/engine/fs/apfs/CApfs.h"

#include "common/SectorRead.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/carving/CarvePass.h"
#include "recovery/engine/fs/carving/RawFileSys.h"
#include "recovery/engine/fs/carving/SignatureDispatch.h"
#include "recovery/engine/fs/carving/WindowReader.h"
#include "recovery/engine/fs/scanfile/ScanFileFormat.h"
#include "recovery/engine/settings/SelectedFileTypeList.h"

namespace {
// Cluster n is volume sector n; clusters are counted from 2.
constexpr quint64 kFirstCluster = 2;
} // namespace

CApfs::~CApfs()
{
    Cleanup();
}

void CApfs::Initialize(const ScanRequest& request)
{
    TakeSource(request);
    m_nPartitionType = request.partitionType;
    m_dwSectorSize = request.sectorSize;
    m_dwNextId = 2;
    m_qwTotalSectors = request.endSector > request.startSector ? request.endSector - request.startSector : 0;
}

void CApfs::Cleanup()
{
    CloseSource();
    m_Carving.Clear();
}

void CApfs::Reset()
{
    m_nPartitionType = 0;
    ResetScanCounts();
}

void CApfs::StartScan()
{
    m_bDeepScan = 0;
    m_bDeletedFolderPass = 0;
    SwitchToDeepScan(m_pResultsLink);
}

void CApfs::DeepScan()
{
    GlobalApp& app = App();
    app.dwNextSyntheticId = quint32(-16);
    m_bDeepScan = 1;
    m_bDeletedFolderPass = 0;
    app.m_pScanResults = app.m_pScanWindow;
    SetPhase(tr("Phase 6 of 7"), 5);
    emit ResetProgress();
    OpenSource();
    WalkClusters();
    m_Carving.ListRawData(CarvedFileLocation(), [this](tagNTDIR* e, char16_t* name) { ListFolder(e, name); });
    CloseSource();
}

void CApfs::ListFolder(tagNTDIR* entry, char16_t* name)
{
    ListEntry(entry, name, true, tr("Entries Found"));
}

// Every sector from 2 on goes through the signature dispatch, a window of
// 16,384 sectors at a time (one sector at a time on a small volume). No map of
// used sectors is kept: every sector is free, and a map of a byte per sector
// would cost a gigabyte per half terabyte for nothing.
void CApfs::WalkClusters()
{
    GlobalApp& app = App();
    const quint64 end = m_qwTotalSectors;
    if (end <= kFirstCluster)
        return;
    app.dwFileCount = 0;
    app.dwScanCountB = 0;
    app.dwScanCountC = 0;
    app.qwFoundSize = 0;
    m_dwNextId = 2;
    const CarveSource source = DeepCarveSource(1);
    WindowReader reader(m_dwSectorSize);
    const bool carve = Request().deep && reader.Open(m_strSourcePath);
    RawFileSys raw(reader, Request().StopFlag());
    const SignatureTable table(Request().types);
    StartWindowProgress(end, source.windowSectors);
    if (!carve)
        return;
    quint32 message = 0;
    CarvePass pass(source, Request(), reader, raw, &table, UserTypeSizing::ByCaller);
    pass.Run({CarveRange{kFirstCluster, end}}, {},
             [&](quint64 s, CarveResult&& found) { return CarveCluster(s, std::move(found), table); },
             [&](quint64 s) {
                 ++m_dwProgressPos;
                 ReportWindow(s, end, &message);
             });
}

quint64 CApfs::CarveCluster(quint64 sector, CarveResult&& found, const SignatureTable& table)
{
    FollowingClusters after;
    after.last = m_qwTotalSectors;
    after.clusterBytes = m_dwSectorSize;
    after.sectorSize = m_dwSectorSize;
    after.readFirstSector = [this](quint64 s, unsigned char* bytes) { return ReadVolumeSector(s, bytes); };
    return m_Carving.Keep(sector, std::move(found), after, table, Request());
}

bool CApfs::ReadVolumeSector(quint64 sector, unsigned char* buffer) const
{
    if (sector >= m_qwTotalSectors)
        return false;
    return ReadDiskForUnicode(m_strSourcePath, qint64(m_qwStartSector + sector), buffer, m_dwSectorSize,
                              m_fd > 0 ? m_fd : 0, m_dwSectorSize) > 0;
}

CarvedLocation CApfs::CarvedFileLocation() const
{
    CarvedLocation at;
    at.origin = (m_qwStartSector + kFirstCluster) * SectorSize();
    at.unitBytes = SectorSize();
    at.first = kFirstCluster;
    at.entryCode = kEntryFat;
    return at;
}

bool CApfs::EntryByteRuns(const tagNTDIR& e, bool, ByteRuns* runs)
{
    const quint64 ss = SectorSize();
    if (ss == 0)
        return false;
    const quint32 first = EntryFirstCluster(e);
    if (e.llSize != 0 && first >= kFirstCluster)
        AddByteRun(runs, (m_qwStartSector + first) * ss, e.llSize, (m_qwStartSector + m_qwTotalSectors) * ss);
    return true;
}

bool CApfs::FillScanFileHeader(ScanFile::Header* h) const
{
    h->Set32(0, 1);    // sectors per FAT
    h->Set8(87, 1);    // sectors per cluster
    h->Set8(88, m_nPartitionType);
    h->Set8(89, 2);    // no FAT copy
    h->Set8(91, m_bImageSource ? 1 : 0);
    h->Set8(ScanFile::kFatCountOffset, 2);
    h->Set64(142, m_qwStartSector);
    h->Set64(150, m_qwEndSector);
    h->Set64(158, m_qwTotalSectors);
    h->Set16(198, 8);
    return true;
}

// The header says it all: no section follows.
void CApfs::WriteScanFileTables(ScanFile::Writer&) const
{
}

void CApfs::RestoreFromScanFile(const ScanFile::Header& h)
{
    Reset();
    Initialize(App().ScanRequestFor(h.U64(142), h.U64(150), h.SourcePath(), h.U8(91) == 1));
    m_qwTotalSectors = h.U64(158);
    m_nPartitionType = h.U8(88);
    GlobalApp& app = App();
    app.bQuickScan = h.U8(97) == 1;
    app.bDeepScan = h.U8(97) == 2;
    m_bDeepScan = app.bDeepScan;
}

// A FAT copy, a cluster map or NTFS records announced in the header are passed
// over: the search makes none of them.
bool CApfs::ReadScanFileTables(ScanFile::Reader& in, const ScanFile::Header& h)
{
    const quint64 fatBytes = h.U8(89) != 2 ? quint64(h.U32(0)) * m_dwSectorSize : 0;
    const quint64 recordBytes = quint64(h.U32(20)) * sizeof(NtfsRecordInfo);
    return in.Skip(qint64(fatBytes + h.U32(8) + recordBytes));
}
