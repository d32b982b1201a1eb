#include "recovery/engine/fs/ntfs/NTFileSys.h"

#include "common/ByteOrder.h"
#include "common/Drive.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/carving/CarvePass.h"
#include "recovery/engine/fs/carving/RawFileSys.h"
#include "recovery/engine/fs/carving/SignatureDispatch.h"
#include "recovery/engine/fs/carving/WindowReader.h"
#include "recovery/engine/fs/NtfsRecordWalk.h"
#include "recovery/engine/results/tagNTDIR.h"
#include "recovery/engine/settings/HeaderFile.h"
#include "recovery/engine/settings/SelectedFileTypeList.h"

#include <QSet>

#include <algorithm>
#include <cstring>

namespace {

constexpr quint32 kSector = kNtfsSectorBytes;
constexpr quint32 kWindowSectors = 16384;
// Read behind the examined sectors: the second half of a record in the
// window's last sector, and the first bytes of a file a signature opens.
constexpr quint32 kSlackSectors = 64;
constexpr quint32 kBitmapChunk = 1u << 20;
constexpr quint32 kVotesToDecide = 128;

// Who a FILE record is: its number with a digest of its sequence number,
// parent and name. A copy of a table record met outside the table (the
// mirror's copies of the first records, older in some fields) is the same
// one; a record of another volume made on the same sectors is not. (Unused
// records may all carry number 0.)
using RecordIdentity = std::pair<quint32, size_t>;

RecordIdentity IdentityOf(const unsigned char* bytes)
{
    unsigned char record[kNtfsRecordBytes];
    std::memcpy(record, bytes, sizeof record);
    quint32 parent = 0;
    NTFileSys::GetParentRecordNumber(record, &parent);
    const QString name = NTFileSys::GetFileName(record);
    return {ReadLE32(bytes + 44), qHashMulti(0, ReadLE16(bytes + 16), parent, name)};
}

bool IsClusterSizeOfAVolume(quint32 spc)
{
    return spc != 0 && spc <= 512 && (spc & (spc - 1)) == 0;
}

// The volume-relative sector ranges of a run table (sparse runs left out).
std::vector<CarveRange> RunRanges(const std::vector<RunRecord>& runs, quint16 spc, quint64 volumeSectors)
{
    std::vector<CarveRange> ranges;
    qint64 start = 0;
    for (const RunRecord& run : runs) {
        start = RunStartSector(start, run, spc);
        if (run.bOffsetWidth == 0 || start < 0 || quint64(start) >= volumeSectors)
            continue;
        const quint64 end = std::min<quint64>(quint64(start) + quint64(spc) * run.dwLength, volumeSectors);
        ranges.push_back(CarveRange{quint64(start), end});
    }
    return ranges;
}

// The sectors of [0, end) that no range holds, in order; the ranges are taken
// in the order given, as they come from the table's runs.
std::vector<CarveRange> RangesBetween(const std::vector<CarveRange>& taken, quint64 end)
{
    std::vector<CarveRange> gaps;
    quint64 s = 0;
    size_t next = 0;
    while (s < end) {
        while (next < taken.size() && taken[next].end <= s)
            ++next;
        if (next < taken.size() && taken[next].first <= s) {
            s = taken[next].end;
            continue;
        }
        const quint64 gapEnd = next < taken.size() ? std::min(taken[next].first, end) : end;
        gaps.push_back(CarveRange{s, gapEnd});
        s = gapEnd;
    }
    return gaps;
}

} // namespace

void NTFileSys::DeepScan()
{
    GlobalApp& app = App();
    m_wSectorsPerCluster = Request().ntfs.clusterSectors;
    m_llMftSector = Request().ntfs.mftSector;
    app.dwNextSyntheticId = 0xFFFFFFF0;
    if (!IsClusterSizeOfAVolume(m_wSectorsPerCluster) && !ReadBootSector() && m_wSectorsPerCluster == 0) {
        SetPhase(tr("Phase 1 of 4"), 1);
        emit ResetProgress();
        m_wSectorsPerCluster = FindClusterSize(32);
        if (m_wSectorsPerCluster == 0)
            m_wSectorsPerCluster = 1;
    }
    SetPhase(tr("Phase 2 of 4"), 3);
    emit ResetProgress();
    LocateMftAndBitmap();
    m_bCarveFreeOnly = 1;

    SetPhase(tr("Phase 3 of 4"), 5);
    emit ResetProgress();
    ScanMetadata();

    // What was found before a stop is still shown.
    Request().ClearStop();
    SetPhase(tr("Phase 4 of 4"), 2);
    emit ResetProgress();
    AssembleDeepResults();
    m_FoundFolders = {};
    m_FoundFolderIndex.clear();
    m_FoundFoldersIndexed = 0;
}

quint16 NTFileSys::FindClusterSize(quint32 startOffset)
{
    WindowReader reader(kSector, (kWindowSectors + 1) * kSector);
    if (!reader.Open(m_strSourcePath))
        return 0;
    emit ProcessInfo(tr("Searching Critical Information"));
    emit SetMaxProgressValue(quint32(m_llVolumeSectors >> 14));
    m_dwProgress = 1;
    emit SetProgressValue(1);
    emit StopProcess(0);
    emit PhaseMsgStart(1);
    quint32 votes[10] = {};
    quint32 total = 0;
    int current = -1;
    bool decided = false;
    std::vector<quint8> window(size_t(std::min<quint64>(kWindowSectors + 1, m_llVolumeSectors)) * kSector);
    unsigned char record[kNtfsRecordBytes];
    const quint64 quarter = m_llVolumeSectors / 4;
    for (quint64 p = startOffset; p + startOffset < m_llVolumeSectors && !decided && !Request().Stopped(); p += kWindowSectors) {
        emit ProcessInfo(tr("Reading Sector") + QLatin1Char(' ') + QString::number(p) + tr(" of ") +
                         QString::number(m_llVolumeSectors));
        emit SetProgressValue(++m_dwProgress);
        const quint32 sectors = quint32(std::min<quint64>(kWindowSectors + 1, m_llVolumeSectors - p));
        std::fill(window.begin(), window.end(), 0);
        reader.Read((m_llVolumeStart + p) * kSector, window.data(), sectors * kSector);
        for (quint32 j = 0; j + 1 < sectors && !decided; ++j) {
            const quint8* at = window.data() + size_t(j) * kSector;
            if (!IsFileRecord(at) || at[22] > 1)
                continue;
            std::memcpy(record, at, sizeof record);
            AttrLocator locator;
            bool listed = false;
            if (!FindDataAttributeInBuffer(record, &locator, &listed) || locator.bResident || locator.bCompression != 0 ||
                listed)
                continue;
            quint32 first = 0;
            const quint64 clusters = GetFirstRunCluster(record, &locator, &first);
            quint64 size = 0;
            GetDataSize(record, &size, true);
            if (size != 0 && clusters != 0) {
                for (int k = 0; k < 10; ++k)
                    if (size == clusters * kSector * (quint64(1) << k)) {
                        current = k;
                        break;
                    }
            }
            if (current < 0)
                continue;
            votes[current] += 1;
            total += 1;
            decided = total > kVotesToDecide || p >= quarter;
        }
        if (total != 0)
            decided = decided || total > kVotesToDecide || p >= quarter;
    }
    emit ProcessInfo(QString());
    emit StopProcess(1);
    emit PhaseMsgEnd();
    if (total == 0)
        return current < 0 ? 0 : quint16(1u << current);
    int best = 0;
    for (int k = 1; k < 10; ++k)
        if (votes[k] > votes[best])
            best = k;
    return quint16(1u << best);
}

void NTFileSys::LocateMftAndBitmap()
{
    if (Request().ntfs.known)
        m_llMftSector = Request().ntfs.mftSector;
    if (m_llMftSector == 0) {
        unsigned char sector[kSector];
        for (const quint64 at : {m_llVolumeStart, m_llVolumeEnd}) {
            if (!ReadSourceRange(at, sector, kSector, 0) || sector[510] != 0x55 || sector[511] != 0xAA ||
                std::memcmp(sector + 3, "NTFS", 4) != 0)
                continue;
            m_llMftSector = quint64(m_wSectorsPerCluster) * ReadLE64(sector + 48);
            m_llMftMirrSector = quint64(m_wSectorsPerCluster) * ReadLE64(sector + 56);
            break;
        }
    }
    if (m_llMftSector == 0 || m_llMftSector >= m_llVolumeSectors || (m_MftRuns.empty() && !LoadMftRuns())) {
        emit StopProcess(1);
        emit PhaseMsgEnd();
        return;
    }
    // The $Bitmap's runs, through its record like any file's.
    StoredNTDIR bitmap{};
    bitmap.dwId = 6;
    quint32 tableBytes = 0;
    quint32 clusters = 0;
    const QByteArray table = ReadFileRunList(&bitmap, &tableBytes, &clusters, nullptr);
    const std::vector<RunRecord> runs = RunsOf<RunRecord>(table);
    emit ProcessInfo(tr("Searching critical information"));
    emit StopProcess(0);
    emit PhaseMsgStart(1);
    // One bit a cluster; the clear ones are free. Read in large pieces.
    const quint64 volumeClusters = m_llVolumeSectors / m_wSectorsPerCluster;
    quint64 cluster = 0;
    bool open = false;
    // No larger than the volume: a bitmap run never reaches past it.
    std::vector<quint8> chunk(size_t(std::clamp<quint64>(m_llVolumeSectors * kSector, kSector, kBitmapChunk)));
    qint64 start = 0;
    for (const RunRecord& run : runs) {
        start = RunStartSector(start, run, m_wSectorsPerCluster);
        const quint64 sectors = quint64(m_wSectorsPerCluster) * run.dwLength;
        if (run.bOffsetWidth == 0 || start < 0 || quint64(start) + sectors > m_llVolumeSectors) {
            cluster += sectors * kSector * 8;
            open = false;
            continue;
        }
        emit SetMaxProgressValue(quint32(std::min<quint64>(sectors, 0xFFFFFFFFu)));
        for (quint64 done = 0; done < sectors && cluster < volumeClusters; done += chunk.size() / kSector) {
            const quint32 bytes = quint32(std::min<quint64>(chunk.size(), (sectors - done) * kSector));
            std::fill(chunk.begin(), chunk.end(), 0xFF);
            ReadSectors(quint64(start) + done, bytes / kSector, chunk.data());
            emit SetProgressValue(quint32(done));
            for (quint32 b = 0; b < bytes && cluster < volumeClusters; ++b) {
                for (int bit = 0; bit < 8 && cluster < volumeClusters; ++bit, ++cluster) {
                    if (chunk[b] & (1u << bit)) {
                        open = false;
                    } else if (open) {
                        m_FreeRuns.back().dwCount += 1;
                    } else {
                        m_FreeRuns.push_back(FreeClusterRun{quint32(cluster), 1});
                        open = true;
                    }
                }
            }
        }
    }
    emit StopProcess(1);
    emit PhaseMsgEnd();
}

void NTFileSys::ScanMetadata()
{
    m_dwClusterCursor = 0;
    m_RecordState = {};
    m_FoundRecords.clear();
    m_FoundFolders.clear();
    m_FoundFolderIndex.clear();
    m_FoundFoldersIndexed = 0;
    m_bChildrenIndexed = false;
    m_CarvedFiles.clear();
    // Ids of found records start above the root's.
    m_dwNextEntryId = 10;
    WindowReader reader(kSector, (CarveSource::kWindowSectors + kSlackSectors) * kSector);
    if (!reader.Open(m_strSourcePath))
        return;
    RawFileSys raw(reader, Request().StopFlag());
    const SignatureTable table(Request().types);
    m_HfsNodes.Open(m_strSourcePath, kSector, m_llVolumeStart, m_llVolumeSectors, ScanSerial(), Request().stop);
    const std::vector<CarveRange> mft = RunRanges(m_MftRuns, m_wSectorsPerCluster, m_llVolumeSectors);
    const bool fromTable = !m_MftRuns.empty();

    emit ProcessInfo(tr("Searching MetaData"));
    emit SetMaxProgressValue(quint32(std::min<quint64>(m_llVolumeSectors, 0xFFFFFFFFu)));
    m_dwProgress = 0;
    emit StopProcess(1);
    // The table's own runs first: a record every two sectors, its second sector read with the window.
    QSet<RecordIdentity> tableRecords;
    CarveSource source{m_strSourcePath, m_llVolumeStart, m_llVolumeSectors, kSector, 1, CarveSource::kWindowSectors, 1};
    CarvePass(source, Request(), reader, raw, nullptr)
        .Run(
            mft,
            [&](quint64 s, const quint8* p, quint64) {
                if (IsFileRecord(p)) {
                    tableRecords.insert(IdentityOf(p));
                    TakeFoundRecord(s, p, fromTable);
                }
                return UnitStep{false, 2};
            },
            {},
            [this](quint64 w) {
                emit ProcessInfo(tr("Reading Sector ") + QString::number(w) + tr(" of ")
                                 + QString::number(m_llVolumeSectors));
            });

    // Then every other sector of the volume, to its very end.
    FreeRunCursor free(m_FreeRuns);
    source.slackSectors = kSlackSectors;
    CarvePass pass(source, Request(), reader, raw, Request().deep ? &table : nullptr, UserTypeSizing::ByCaller);
    pass.Run(
        RangesBetween(mft, m_llVolumeSectors),
        [&](quint64 s, const quint8* p, quint64) {
            if (IsFileRecord(p)) {
                if (!tableRecords.contains(IdentityOf(p)))
                    TakeFoundRecord(s, p, fromTable);
                return UnitStep{false, 2};
            }
            if (m_HfsNodes.Probe(s, p) || TakeFatFolder(s, p))
                return UnitStep{};
            return UnitStep{s % m_wSectorsPerCluster == 0 && free.Holds(s / m_wSectorsPerCluster), 1};
        },
        [&](quint64 s, CarveResult&& found) { return CarveCluster(table, s, std::move(found)); },
        [this](quint64 s) {
            m_dwProgress = quint32(std::min<quint64>(s, 0xFFFFFFFFu));
            emit SetProgressValue(m_dwProgress);
            emit ProcessInfo(tr("Reading Cluster ") + QString::number(s) + tr(" of ")
                             + QString::number(m_llVolumeSectors));
        });
    emit ProcessInfo(QString());
    m_MftRuns = {};
    m_dwMftSectors = 0;
}

// A record of the table or met anywhere: files keep their parent's number,
// folders are listed once each.
void NTFileSys::TakeFoundRecord(quint64 sector, const unsigned char* bytes, bool fromTable)
{
    unsigned char record[kNtfsRecordBytes];
    std::memcpy(record, bytes, sizeof record);
    const quint32 n = ReadLE32(record + 44);
    if (!fromTable && m_dwFirstRecordNo == 0 && m_FoundRecords.empty())
        m_dwFirstRecordNo = n;
    quint32 parent = 0;
    GetParentRecordNumber(record, &parent);
    if (n == 5)
        return;
    FoundMftRecord found{};
    found.llSector = sector;
    found.dwParentRecord = parent;
    found.dwRecordNumber = n;
    const bool folder = record[22] == 2 || record[22] == 3;
    if (folder) {
        if (parent == 0 || IsKnownFolder(n))
            return;
        found.dwEntryId = m_dwNextEntryId++;
        FoundFolderNode node;
        node.dwEntryId = found.dwEntryId;
        node.dwParent = parent;
        node.llSector = sector;
        node.dwKey = n;
        m_FoundFolders.push_back(node);
    } else {
        found.bIsFile = 1;
        found.bPlaced = parent == 0 ? 1 : 0;
        found.dwEntryId = m_dwNextEntryId++;
    }
    m_FoundRecords.push_back(found);
}

// A FAT directory cluster: "." and ".." entries naming clusters of this volume.
bool NTFileSys::TakeFatFolder(quint64 sector, const unsigned char* p)
{
    if (std::memcmp(p, ".       ", 8) != 0 || std::memcmp(p + 32, "..      ", 8) != 0)
        return false;
    const quint32 own = ReadLE16(p + 26) | (quint32(ReadLE16(p + 20)) << 16);
    const quint32 parent = ReadLE16(p + 58) | (quint32(ReadLE16(p + 52)) << 16);
    const quint64 clusters = m_llVolumeSectors / m_wSectorsPerCluster;
    if (own >= 3 && own <= clusters && parent <= clusters) {
        FoundFolderNode node;
        node.dwParent = parent;
        node.llSector = sector;
        node.dwKey = own;
        node.bFatFolder = 1;
        m_FoundFolders.push_back(node);
    }
    return true;
}

// Keeps the file found at the sector; returns the sectors the walk moves on
// (1: the next sector).
quint64 NTFileSys::CarveCluster(const SignatureTable& table, quint64 sector, CarveResult&& result)
{
    CarvedFileNode node;
    node.found = std::move(result);
    CarveResult& found = node.found;
    if (found.record->bTypeId >= kFirstUserTypeId && found.length == 0) {
        found.length = ForwardScanLength(sector / m_wSectorsPerCluster, quint64(found.record->dwAverageSizeKB) * 1024,
                                         table);
        found.skipsFile = true;
    }
    const quint64 volumeBytes = (m_llVolumeSectors - sector) * kSector;
    found.length = std::min<quint64>({found.length, volumeBytes, 0xFFFFFFFFu});
    node.extension = found.extension.left(7);
    node.llCluster = sector / m_wSectorsPerCluster;
    m_CarvedFiles.push_back(node);
    const quint64 length = found.length;
    return found.skipsFile && length > kSector ? (length + kSector - 1) / kSector : 1;
}

// A user-defined type runs over the free clusters after it until one starts
// with a selected signature, or until it reaches its average size.
quint64 NTFileSys::ForwardScanLength(quint64 cluster, quint64 bound, const SignatureTable& table) const
{
    const quint64 clusterBytes = quint64(m_wSectorsPerCluster) * kSector;
    const quint64 clusters = std::min<quint64>(m_llVolumeSectors / m_wSectorsPerCluster, 0x100000000ull);
    std::vector<unsigned char> sector(kSector, 0);
    quint64 length = clusterBytes;
    FreeRunCursor free(m_FreeRuns);
    for (quint64 next = cluster + 1; length < bound && next < clusters && !Request().Stopped(); ++next) {
        if (m_bCarveFreeOnly && !free.Holds(next))
            continue;
        std::fill(sector.begin(), sector.end(), 0);
        if (ReadCluster(quint32(next), 0, sector.data(), 1) && SignatureStartsHere(table, sector.data(), kSector))
            break;
        length += clusterBytes;
    }
    return length;
}
