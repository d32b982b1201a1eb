// The deep scan: geometry from wherever it can still be found, the cluster

// map, and the walk over every data cluster that finds folders and files no
// directory leads to any more.
#include "recovery/engine/fs/fat/CDosPartition.h"

#include "common/ByteOrder.h"
#include "common/FileSystemCodes.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/carving/CarvePass.h"
#include "recovery/engine/fs/carving/RawFileSys.h"
#include "recovery/engine/fs/carving/SignatureDispatch.h"
#include "recovery/engine/fs/carving/WindowReader.h"
#include "recovery/engine/settings/SelectedFileTypeList.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
// The HFS scanner's mode that hangs HFS trees under a FAT root.
constexpr int kHfsTreesUnderFat = 2;
constexpr int kNameUnits = 260;
// FAT32 addresses 2^28 clusters; a map past that on a volume without a FAT
// would only cost memory, and clusters beyond it count as free.
constexpr quint64 kMostMapEntries = (quint64(1) << 28) + 2;
constexpr quint64 kLargeFileBytes = 20971520;

quint64 FirstClusterOf(const unsigned char* slot)
{
    return quint64(ReadLE16(slot + 20)) << 16 | ReadLE16(slot + 26);
}

void StoreName(const QString& text, char16_t* name)
{
    const int units = std::min<int>(int(text.size()), kNameUnits - 1);
    std::memcpy(name, text.utf16(), size_t(units) * sizeof(char16_t));
    name[units] = 0;
}
} // namespace

void CDosPartition::DeepScan()
{
    GlobalApp& app = App();
    app.dwNextSyntheticId = quint32(-16);
    m_bDeepScan = 1;
    m_bDeletedFolderPass = 0;
    if (GeometryFromRequest()) {
        OpenSource();
        LoadFats();
        CloseSource();
        StartDeepPhases();
        return;
    }
    std::vector<DirectoryCandidate> found;
    if (SearchDirectoryClusters(&found)) {
        StartDeepPhases();
        return;
    }
    if (Request().Stopped())
        return;
    OpenSource();
    const bool boot = AcceptBootSector(0) || AcceptBootSector(6);
    // Without a boot sector the FAT copies and the directories found may still place the volume.
    m_Candidates.swap(found);
    const bool placed = boot || GeometryFromFatCopies();
    if (placed)
        LoadFats();
    CloseSource();
    m_Candidates.clear();
    if (placed)
        StartDeepPhases();
    else
        RunWithoutGeometry();
}

void CDosPartition::UseSectorClusters()
{
    m_nSectorsPerCluster = 1;
    m_dwSectorsPerFat = 1;
    m_dwReservedSectors = 0;
    m_dwRootDirSectors = 0;
    m_nFatCount = 2;
    m_nFatSource = 2;
    m_Fat.clear();
}

// Nothing tells where the clusters lie: every sector is a cluster of its own.
void CDosPartition::RunWithoutGeometry()
{
    UseSectorClusters();
    PrepareClusterMap();
    RunDeepPhases();
}

void CDosPartition::StartDeepPhases()
{
    PrepareClusterMap();
    if (!m_KnownFolderClusters.empty()) {
        DeepScanKnownFolders(m_KnownFolderClusters);
        return;
    }
    if (m_nFatSource == 2)
        std::fill(m_ClusterMap.begin(), m_ClusterMap.end(), 0);
    RunDeepPhases();
}

void CDosPartition::PrepareClusterMap()
{
    SetFatEntries();
    emit StopProcess(0);
    SetPhase(tr("Phase 5 of 7"), 6);
    emit ResetProgress();
    const quint64 entries = std::min<quint64>(m_nFatSource == 2 ? DataClusters() + 2 : m_dwFatEntries,
                                              kMostMapEntries);
    m_ClusterMap.assign(size_t(entries), 0);
    if (m_nFatSource != 2) {
        for (quint64 c = 2; c < entries && !Request().Stopped(); ++c) {
            quint32 next = 0;
            if (FatNext(quint32(c), &next) && next != 0)
                m_ClusterMap[size_t(c)] = 1;
        }
    }
    emit StopProcess(1);
}

bool CDosPartition::FatValue(quint64 cluster, quint32* value) const
{
    *value = 0;
    if (m_nFatSource == 2)
        return true;
    return cluster <= 0xFFFFFFFFu && FatNext(quint32(cluster), value);
}

void CDosPartition::MarkClusterUsed(quint64 cluster)
{
    if (cluster <= m_dwFatEntries && cluster < m_ClusterMap.size())
        m_ClusterMap[size_t(cluster)] = 2;
}

// A live entry claims its chain as far as its size reaches; a deleted one
// only its first cluster, which is all that is known of it.
void CDosPartition::MarkEntryClusters(quint64 first, const tagNTDIR* entry, bool firstOnly)
{
    if (m_ClusterMap.empty())
        return;
    if (firstOnly || first == 2 || m_nFatSource == 2) {
        MarkClusterUsed(first);
        return;
    }
    quint64 wanted = ~quint64(0);
    if (entry) {
        const quint64 volumeBytes = m_qwTotalSectors * m_dwSectorSize;
        const quint64 size = quint64(entry->llSize);
        const bool folder = IsFolder(*entry);
        if ((folder && size != 0) || (!folder && (size == 0 || size > volumeBytes)))
            return;
        if (entry->bFlags & 0x01) {
            MarkClusterUsed(first);
            return;
        }
        if (!folder) {
            const quint64 clusterBytes = ClusterBytes();
            wanted = clusterBytes ? (size + clusterBytes - 1) / clusterBytes : 1;
        }
    }
    const bool large = entry && quint64(entry->llSize) >= kLargeFileBytes;
    if (large) {
        emit StopProcess(0);
        emit ProcessInfo(tr("Updating Large File") + QLatin1Char(' ') + tr("for cluster") + QLatin1Char(' ')
                         + QString::number(first));
    }
    quint32 bytes = 0;
    quint32* chain = first <= 0xFFFFFFFFu ? GetClusterChain(quint32(first), &bytes) : nullptr;
    for (quint64 i = 0; i < bytes / 4 && i < wanted; ++i)
        MarkClusterUsed(chain[i]);
    std::free(chain);
    if (large)
        emit StopProcess(1);
}

int CDosPartition::NodeOfVisited(quint64 cluster) const
{
    return m_Visited.value(cluster, -1);
}

void CDosPartition::RemoveFoundFolder(quint64 cluster)
{
    const auto it = m_FoundIndex.constFind(cluster);
    if (it == m_FoundIndex.cend())
        return;
    m_FoundFolders[*it].done = true;
    m_FoundIndex.erase(it);
    m_Released.push_back(cluster);
}

int CDosPartition::AddMadeFolder(const QString& name, quint64 location, quint32 id, int parentNode, bool deleted)
{
    tagNTDIR entry{};
    entry.bAttributes = 0x10;
    entry.llLocation = qint64(location);
    entry.dwId = id;
    entry.dwParentId = parentNode < 0 ? 0 : m_Folders[size_t(parentNode)].entry.dwId;
    entry.bFlags = deleted ? 0x01 : 0x00;
    entry.bFileSystemCode = kEntryFat;
    char16_t text[kNameUnits] = {};
    StoreName(name, text);
    const int node = AddFolderNode(entry, text, parentNode);
    FlushPendingFolders(node);
    m_Visited.insert(location, node);
    return node;
}

void CDosPartition::WalkNewFolder(int node, quint64 cluster, bool deleted)
{
    const quint8 marking = m_bMarking;
    m_bMarking = 1;
    m_Jobs.push_back({node, quint32(cluster), deleted, false});
    RunWalkJobs();
    m_bMarking = marking;
}

void CDosPartition::RunDeepPhases()
{
    GlobalApp& app = App();
    app.m_pScanResults = app.m_pScanWindow;
    OpenSource();
    ClearWalkState();
    m_bMarking = 0;
    m_NtfsRemnants.Clear();
    m_wNtfsSectorsPerCluster = 1;
    if (m_nFatSource != 2 && m_bDeepScan) {
        WalkExistingTree();
    } else {
        SetPhase(tr("Phase 6 of 7"), 5);
        emit ResetProgress();
    }
    DeepClusterWalk();
    // What the walk met before a stop (the user's, or a source that stopped
    // answering) is still listed.
    const StopHeldBack listFinds(Request());
    WalkDeletedAndLostFolders();
    SetPhase(tr("Phase 7 of 7"), 2);
    emit ResetProgress();
    if (!Request().Stopped())
        AddNtfsFolders();
    if (!Request().Stopped())
        ProcessFoundHfsNodes(kHfsTreesUnderFat);
    m_HfsNodes.Clear();
    BuildRawDataTree();
    m_Queue.clear();
    m_Queued.clear();
    m_Jobs.clear();
    m_FoundFolders.clear();
    m_FoundIndex.clear();
    m_Released.clear();
    m_Carving.Clear();
    m_NtfsRemnants.ClearFolders();
    if (app.dwScanCountC != 0 && !Request().Stopped())
        RecoverBrokenEntries();
    CloseSource();
}

// The deep pass over the directory clusters a lost-volume search recorded:
// no cluster walk, so nothing is carved from used clusters and no remnants of
// other file systems are looked for.
void CDosPartition::DeepScanKnownFolders(const std::vector<quint32>& clusters)
{
    GlobalApp& app = App();
    app.m_pScanResults = app.m_pScanWindow;
    OpenSource();
    ClearWalkState();
    m_bMarking = 0;
    std::vector<unsigned char> buffer(ClusterBytes(), 0);
    for (const quint32 d : clusters) {
        if (Request().Stopped())
            break;
        std::fill(buffer.begin(), buffer.end(), 0);
        if (!ReadCluster(d, 0, buffer.data(), m_nSectorsPerCluster, 0))
            continue;
        const unsigned char* p = buffer.data();
        if (std::memcmp(p, ".       ", 8) != 0 || FirstClusterOf(p) != d || std::memcmp(p + 32, "..      ", 8) != 0)
            continue;
        bool end = false;
        ExamineDirectoryStart(d, p, &end, QString::number(d));
        if (end)
            break;
        emit SetProgressValue(++m_dwProgressPos);
    }
    if (app.dwScanCountC != 0 || !m_FoundFolders.empty())
        WalkDeletedAndLostFolders();
    m_Queue.clear();
    m_Queued.clear();
    m_FoundFolders.clear();
    m_FoundIndex.clear();
    m_Released.clear();
    if (app.dwScanCountC != 0 && !Request().Stopped())
        RecoverBrokenEntries();
    BuildRawDataTree();
    m_Carving.Clear();
    m_Jobs.clear();
    CloseSource();
}

// The deleted folders the walks queued, then the found folders no walk
// reached, then the deleted folders those queued; each step only while the
// user has not stopped.
void CDosPartition::WalkDeletedAndLostFolders()
{
    m_bMarking = 1;
    if (!Request().Stopped())
        WalkDeletedFolders();
    if (!Request().Stopped()) {
        m_Queue.clear();
        m_Queued.clear();
        AddLostFolders();
        if (!Request().Stopped())
            WalkDeletedFolders();
    }
    m_bMarking = 0;
}

// Reads clusters from `first` into the buffer. A read that fails is tried
// again cluster by cluster, so a bad sector costs only its cluster, and a
// cluster that could not be read is never judged on old bytes.
bool CDosPartition::ReadDeepWindow(quint64 first, quint32 sectors, std::vector<unsigned char>& buffer,
                                   std::vector<bool>& readable)
{
    const quint32 spc = m_nSectorsPerCluster;
    const quint32 clusters = (sectors + spc - 1) / spc;
    readable.assign(clusters, true);
    if (ReadCluster(first, 0, buffer.data(), quint16(sectors), 0))
        return true;
    std::fill(buffer.begin(), buffer.end(), 0);
    bool any = false;
    for (quint32 k = 0; k < clusters; ++k) {
        const quint32 count = std::min(spc, sectors - k * spc);
        readable[k] = ReadCluster(first + k, 0, buffer.data() + quint64(k) * spc * m_dwSectorSize, quint16(count), 0);
        any = any || readable[k];
    }
    return any;
}

void CDosPartition::DeepClusterWalk()
{
    GlobalApp& app = App();
    const quint32 spc = m_nSectorsPerCluster;
    const quint64 dataStart = ClusterToSector(2);
    if (spc == 0 || m_qwTotalSectors <= dataStart)
        return;
    if (m_nFatSource == 2) {
        app.dwFileCount = 0;
        app.dwScanCountB = 0;
        app.dwScanCountC = 0;
        app.qwFoundSize = 0;
        m_dwNextId = 2;
    }
    const quint64 end = HeldClusterEnd();
    const CarveSource source = DeepCarveSource(spc);
    WindowReader reader(m_dwSectorSize);
    const bool carve = Request().deep && reader.Open(m_strSourcePath);
    RawFileSys raw(reader, Request().StopFlag());
    const SignatureTable table(Request().types);
    m_HfsNodes.Open(m_strSourcePath, m_dwSectorSize, m_bAbsoluteSectors ? 0 : m_qwStartSector, m_qwTotalSectors,
                    ScanSerial(), Request().stop);
    m_bClusterMode = 1;
    StartWindowProgress(end, source.windowSectors / spc);
    if (end <= 2 || Request().Stopped())
        return;

    const auto clusterAt = [&](quint64 s) { return (s - dataStart) / spc + 2; };
    quint32 message = 0;
    CarvePass pass(source, Request(), reader, raw, carve ? &table : nullptr, UserTypeSizing::ByCaller);
    pass.Run(
        {CarveRange{dataStart, ClusterToSector(end)}},
        [&](quint64 s, const quint8* d, quint64 held) {
            const quint64 c = clusterAt(s);
            if (std::memcmp(d, ".       ", 8) == 0) {
                bool endWindow = false;
                if (FirstClusterOf(d) == c && std::memcmp(d + 32, "..      ", 8) == 0)
                    ExamineDirectoryStart(c, d, &endWindow, QStringLiteral("00000") + QString::number(c));
                return UnitStep{false, 1, endWindow};
            }
            if (ProbeHfsNodes(c, d, quint32(held)))
                return UnitStep{};
            const bool free = c >= m_ClusterMap.size() || m_ClusterMap[size_t(c)] == 0;
            const bool claimed = free && CollectNtfsRecords(c, d, quint32(held));
            return UnitStep{free && !claimed, 1};
        },
        [&](quint64 s, CarveResult&& found) { return CarveCluster(clusterAt(s), std::move(found), table); },
        [&](quint64 s) {
            ++m_dwProgressPos;
            ReportWindow(clusterAt(s), end, &message);
        });
}

void CDosPartition::CarveFreeClusters(const std::vector<CarveRange>& ranges)
{
    const quint32 spc = m_nSectorsPerCluster;
    WindowReader reader(m_dwSectorSize);
    if (ranges.empty() || spc == 0 || !Request().deep || Request().Stopped() || !reader.Open(m_strSourcePath))
        return;
    RawFileSys raw(reader, Request().StopFlag());
    const SignatureTable table(Request().types);
    const quint64 dataStart = ClusterToSector(2);
    m_bClusterMode = 1;
    CarvePass pass(DeepCarveSource(spc), Request(), reader, raw, &table, UserTypeSizing::ByCaller);
    pass.Run(
        ranges, [](quint64, const quint8*, quint64) { return UnitStep{true, 1}; },
        [&](quint64 s, CarveResult&& found) {
            return CarveCluster((s - dataStart) / spc + 2, std::move(found), table);
        });
}

// Whether the cluster's last sector belongs to an NTFS FILE record; a record
// takes the sector after it too.
bool CDosPartition::CollectNtfsRecords(quint64 c, const unsigned char* d, quint32 held)
{
    const quint32 ss = m_dwSectorSize;
    const quint64 first = ClusterToSector(c);
    bool claimed = false;
    for (quint32 k = 0; k < m_nSectorsPerCluster && quint64(k) * ss < held; ++k) {
        claimed = m_NtfsRemnants.Collect(first + k, d + quint64(k) * ss, held - k * ss);
        if (claimed && k + 1 < m_nSectorsPerCluster)
            ++k;
    }
    return claimed;
}

// A directory start whose parent is the root is listed at once under
// rootChildName and walked; any other waits as a found folder.
void CDosPartition::ExamineDirectoryStart(quint64 c, const unsigned char* d, bool* endWindow,
                                          const QString& rootChildName)
{
    if (IsFolderVisited(c) || IsFolderQueued(c))
        return;
    quint32 value = 0;
    if (!FatValue(c, &value)) {
        *endWindow = true;
        return;
    }
    const quint64 parent = FirstClusterOf(d + 32);
    if (parent != 0) {
        if (!m_FoundIndex.contains(c)) {
            m_FoundIndex.insert(c, m_FoundFolders.size());
            m_FoundFolders.push_back({c, parent, false});
        }
        return;
    }
    const bool deleted = value == 0;
    const int node = AddMadeFolder(rootChildName, c, m_dwNextId++, -1, deleted);
    MarkEntryClusters(c, nullptr, deleted);
    WalkNewFolder(node, c, deleted);
}

// Keeps the file found at the cluster; returns the clusters the walk moves
// on (1: the next cluster).
quint64 CDosPartition::CarveCluster(quint64 c, CarveResult&& found, const SignatureTable& table)
{
    const quint64 clusters = m_qwTotalSectors / m_nSectorsPerCluster;
    FollowingClusters after;
    after.last = m_ClusterMap.empty() ? clusters : std::min<quint64>(m_ClusterMap.size(), clusters);
    after.clusterBytes = ClusterBytes();
    after.sectorSize = m_dwSectorSize;
    after.used = [this](quint64 n) { return n < m_ClusterMap.size() && m_ClusterMap[size_t(n)] != 0; };
    after.readFirstSector = [this](quint64 n, unsigned char* sector) { return ReadCluster(n, 0, sector, 1, 0); };
    return m_Carving.Keep(c, std::move(found), after, table, Request());
}
