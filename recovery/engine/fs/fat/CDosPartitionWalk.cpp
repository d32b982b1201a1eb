// The directory tree walk: root, folders and, after them, the deleted folders
// met on the way. Folders wait on an explicit stack of jobs; a folder is walked
// once per scan whatever links to it, so loops in the tree end.
#include "recovery/engine/fs/fat/CDosPartition.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/SizeField.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
constexpr quint32 kSlot = 32;
constexpr quint32 kNoCluster = 0xFFFFFFFFu;
constexpr int kNameUnits = 260;
constexpr unsigned char kFreeSlot = 0xE5;

bool StartsWithDot(const std::vector<unsigned char>& buffer)
{
    return buffer.size() > 32 && (buffer[0] == 0x2E || buffer[32] == 0x2E);
}
} // namespace

void CDosPartition::WalkDirectoryTree()
{
    SetPhase(tr("Phase 5 of 5"), 2);
    emit ResetProgress();
    WalkRootDirectory();
    if (!Request().Stopped())
        WalkDeletedFolders();
    m_Queue.clear();
    m_Queued.clear();
    m_Jobs.clear();
}

// The deep scan walks the live tree first and shows its own phase only then;
// the deleted folders met wait for the deep cluster walk.
void CDosPartition::WalkExistingTree()
{
    WalkRootDirectory();
    SetPhase(tr("Phase 6 of 7"), 5);
    emit ResetProgress();
    if (!Request().Stopped())
        WalkDeletedFolders();
}

void CDosPartition::ClearWalkState()
{
    m_Folders.clear();
    m_Jobs.clear();
    m_Queue.clear();
    m_Visited.clear();
    m_Queued.clear();
}

void CDosPartition::WalkRootDirectory()
{
    ClearWalkState();
    if (m_nFatType == 2) {
        quint32 root = m_dwRootCluster;
        if (root < 2 || root > DataClusters() + 2)
            root = 2;
        WalkRootChain(root);
    } else {
        WalkFixedRoot();
    }
    RunWalkJobs();
}

void CDosPartition::RunWalkJobs()
{
    while (!m_Jobs.empty() && !Request().Stopped()) {
        const WalkJob job = m_Jobs.back();
        m_Jobs.pop_back();
        if (job.scanDeleted)
            ScanDeletedFolderCluster(job.node, job.firstCluster);
        else
            WalkFolder(job);
    }
}

void CDosPartition::QueueDeletedFolder(const tagNTDIR& entry, int parentNode, quint32 slotOffset, quint32 dirCluster,
                                       quint32 prevCluster)
{
    const quint64 first = quint64(entry.llLocation);
    if (m_Visited.contains(first) || m_Queued.contains(first))
        return;
    m_Queued.insert(first);
    m_Queue.push_back({first, parentNode, entry.dwParentId, slotOffset, dirCluster, prevCluster});
}

void CDosPartition::HandleFolder(tagNTDIR* entry, const char16_t* name, int parentNode, quint32 slotOffset,
                                 quint32 dirCluster, quint32 prevCluster)
{
    const bool deleted = entry->bFlags & 0x01;
    if (m_bMarking)
        RemoveFoundFolder(quint64(entry->llLocation));
    if (deleted && !m_bDeletedFolderPass) {
        QueueDeletedFolder(*entry, parentNode, slotOffset, dirCluster, prevCluster);
        return;
    }
    const quint64 first = quint64(entry->llLocation);
    if (m_Visited.contains(first))
        return;
    m_Queued.remove(first);
    const int node = AddFolderNode(*entry, name, parentNode);
    m_Visited.insert(first, node);
    if (Request().kinds.all)
        FlushPendingFolders(node);
    m_Jobs.push_back({node, quint32(first), deleted, false});
}

void CDosPartition::HandleFile(tagNTDIR* entry, char16_t* name, int parentNode, bool root, const QString& text)
{
    if (!Request().kinds.all) {
        if (!PassesKinds(name, root))
            return;
        if (parentNode != kRootNode)
            FlushPendingFolders(parentNode);
    }
    if (SizeFieldBeyond(*entry))
        NoteFolderPartlyRead(parentNode);
    ListEntry(entry, name, !(root && m_nFatType == 2), text);
}

bool CDosPartition::ParseDirBuffer(const unsigned char* buffer, quint32 length, int node, bool deleted,
                                   quint32 prevCluster, quint32 dirCluster)
{
    if (length == 0 || Request().Stopped())
        return true;
    if (buffer[0] == 0)
        return false;
    const quint32 parentId = node == kRootNode ? 0 : m_Folders[size_t(node)].entry.dwId;
    std::vector<unsigned char> sector;
    for (quint32 at = 0; at + kSlot <= length; at += kSlot) {
        if (Request().Stopped())
            return true;
        if (buffer[at] == 0)
            return false;
        tagNTDIR entry{};
        entry.dwParentId = parentId;
        entry.bFlags = deleted ? 0x01 : 0x00;
        char16_t name[kNameUnits] = {};
        if (!ParseDirEntry(buffer, length, at, &entry, prevCluster, name, dirCluster, false))
            continue;
        if (entry.bAttributes == 0) {
            sector.assign(m_dwSectorSize, 0);
            ReadCluster(quint64(entry.llLocation), 0, sector.data(), 1, 0);
            entry.bAttributes = sector[0] == 0x2E ? 0x10 : 0x20;
        }
        if (m_bMarking)
            MarkEntryClusters(quint64(entry.llLocation), &entry, false);
        if (IsFolder(entry))
            HandleFolder(&entry, name, node, at, dirCluster, prevCluster);
        else
            HandleFile(&entry, name, node, false, tr(" Entries Found"));
    }
    return true;
}

// Every cluster of the folder's chain; a deleted folder's chain is gone, so
// only its first cluster is read.
void CDosPartition::WalkFolder(const WalkJob& job)
{
    quint32 bytes = 0;
    quint32* chain = job.deleted ? nullptr : GetClusterChain(job.firstCluster, &bytes);
    std::vector<quint32> clusters;
    if (job.deleted)
        clusters.push_back(job.firstCluster);
    else if (chain)
        clusters.assign(chain, chain + bytes / 4);
    std::free(chain);
    // No cluster to read it from (its first lies past the volume): none of its listing is known.
    if (clusters.empty() && !Request().Stopped())
        NoteFolderPartlyRead(job.node);
    std::vector<unsigned char> buffer(ClusterBytes(), 0);
    quint32 prev = kNoCluster;
    for (size_t i = 0; i < clusters.size() && !Request().Stopped() && !buffer.empty(); ++i) {
        std::fill(buffer.begin(), buffer.end(), 0);
        const bool whole = clusters[i] >= 2 && ReadDirSectors(ClusterToSector(clusters[i]), m_nSectorsPerCluster, buffer.data());
        // A folder whose "." sector cannot be read is still a folder its parent names.
        if (i == 0 && whole && !StartsWithDot(buffer))
            return;
        if (!whole)
            NoteFolderPartlyRead(job.node);
        if (m_bDeepScan && m_nFatSource != 2)
            MarkClusterUsed(clusters[i]);
        if (!ParseDirBuffer(buffer.data(), quint32(buffer.size()), job.node, job.deleted, prev, clusters[i]))
            return;
        prev = clusters[i];
    }
    // Without the FAT a live folder's later clusters are nowhere known: its
    // first is read whole and ends in no free slot.
    if (m_nFatSource == 2 && !job.deleted && !clusters.empty() && !Request().Stopped())
        NoteFolderPartlyRead(job.node);
}

bool CDosPartition::ReadDirSectors(quint64 sector, quint32 count, unsigned char* buffer)
{
    // A zero slot would end the listing at an unreadable sector.
    const auto read = [this](quint64 s, quint32 n, unsigned char* out) { return ReadSectors(s, n, out, 0); };
    return ReadFolderSectors(sector, count, buffer, kFreeSlot, read);
}

// A deleted folder whose first cluster lost its "." entries: the listing is
// looked for from the second sector on.
void CDosPartition::ScanDeletedFolderCluster(int node, quint32 cluster)
{
    const quint32 ss = m_dwSectorSize;
    std::vector<unsigned char> buffer(ClusterBytes(), 0);
    if (buffer.empty())
        return;
    ReadCluster(cluster, 0, buffer.data(), m_nSectorsPerCluster, 0);
    for (quint32 s = 1; s < m_nSectorsPerCluster && !Request().Stopped(); ++s) {
        const unsigned char* sector = buffer.data() + quint64(s) * ss;
        for (quint32 at = 0; at + kSlot <= ss; at += kSlot) {
            const int verdict = CheckShortEntry(sector + at, m_dwFatEntries);
            if (verdict == 2)
                continue;
            if (verdict == 1) {
                ParseDirBuffer(sector, quint32(buffer.size()) - s * ss, node, true, kNoCluster, cluster);
                return;
            }
            break;
        }
    }
}

void CDosPartition::WalkFixedRoot()
{
    const quint64 bytes = quint64(m_dwRootDirSectors) * m_dwSectorSize;
    if (bytes == 0 || bytes > 0xFFFFFFFFu || Request().Stopped())
        return;
    std::vector<unsigned char> region(bytes, 0);
    if (!ReadDirSectors(FatStart(m_nFatCount), m_dwRootDirSectors, region.data()))
        NoteFolderPartlyRead(kRootNode);
    const quint32 bound = quint32(std::min<quint64>(DataClusters() + 2, 0xFFFFFFFFu));
    for (quint32 at = 0; at + kSlot <= bytes; at += kSlot) {
        if (Request().Stopped() || region[at] == 0)
            return;
        tagNTDIR entry{};
        char16_t name[kNameUnits] = {};
        if (CheckShortEntryEx(region.data() + at, SlotBound(region.data() + at, bound), nullptr, false) == 0
            || !ParseDirEntry(region.data(), quint32(bytes), at, &entry, kNoCluster, name, 0, false))
            continue;
        if (IsFolder(entry))
            HandleFolder(&entry, name, kRootNode, at, 0, kNoCluster);
        else
            HandleFile(&entry, name, kRootNode, true, tr("Entries Found"));
    }
}

// The FAT32 root: its whole chain, until the end marker.
void CDosPartition::WalkRootChain(quint32 rootCluster)
{
    quint32 bytes = 0;
    quint32* chain = GetClusterChain(rootCluster, &bytes);
    std::vector<quint32> clusters(chain, chain + bytes / 4);
    std::free(chain);
    const quint32 bound = quint32(std::min<quint64>(DataClusters() + 2, 0xFFFFFFFFu));
    std::vector<unsigned char> buffer(ClusterBytes(), 0);
    quint32 prev = kNoCluster;
    for (quint32 cluster : clusters) {
        if (Request().Stopped() || buffer.empty())
            return;
        std::fill(buffer.begin(), buffer.end(), 0);
        if (cluster < 2 || !ReadDirSectors(ClusterToSector(cluster), m_nSectorsPerCluster, buffer.data()))
            NoteFolderPartlyRead(kRootNode);
        if (m_bDeepScan && m_nFatSource != 2)
            MarkClusterUsed(cluster);
        bool end = buffer[0] == 0x2E;
        for (quint32 at = 0; at + kSlot <= buffer.size() && !end && !Request().Stopped(); at += kSlot) {
            if (buffer[at] == 0) {
                end = true;
                break;
            }
            quint32 found = 0;
            tagNTDIR entry{};
            char16_t name[kNameUnits] = {};
            if (!CheckShortEntryEx(buffer.data() + at, SlotBound(buffer.data() + at, bound), &found, false)
                || !ParseDirEntry(buffer.data(), quint32(buffer.size()), at, &entry, prev, name, 0, false))
                continue;
            if (IsFolder(entry)) {
                if (found > 2)
                    entry.llLocation = found;
                HandleFolder(&entry, name, kRootNode, at, cluster, prev);
            } else {
                HandleFile(&entry, name, kRootNode, true, tr(" Entries Found"));
            }
        }
        ++m_dwProgressPos;
        emit SetProgressValue(m_dwProgressPos);
        if (end)
            return;
        prev = cluster;
    }
    // The root's clusters past those the FAT links are not known without it.
    if (m_nFatSource == 2 && !clusters.empty() && !Request().Stopped())
        NoteFolderPartlyRead(kRootNode);
}

// The second pass: each deleted folder met by the walks, rebuilt from its
// entry and walked as deleted. Deleted folders inside it are walked at once.
void CDosPartition::WalkDeletedFolders()
{
    m_bDeletedFolderPass = 1;
    const quint64 rootBytes = quint64(m_dwRootDirSectors) * m_dwSectorSize;
    std::vector<unsigned char> buffer;
    std::vector<unsigned char> first(m_dwSectorSize, 0);
    for (size_t i = 0; i < m_Queue.size() && !Request().Stopped(); ++i) {
        const QueuedFolder q = m_Queue[i];
        if (!m_Queued.contains(q.firstCluster) || m_Visited.contains(q.firstCluster))
            continue;
        const bool fixedRoot = q.dirCluster == 0 && m_nFatType != 2;
        if (fixedRoot) {
            if (rootBytes == 0 || rootBytes > 0xFFFFFFFFu)
                continue;
            buffer.assign(rootBytes, 0);
            ReadSectors(FatStart(m_nFatCount), m_dwRootDirSectors, buffer.data(), 0);
        } else {
            buffer.assign(ClusterBytes(), 0);
            ReadCluster(q.dirCluster, 0, buffer.data(), m_nSectorsPerCluster, 0);
        }
        tagNTDIR entry{};
        entry.bFlags = 0x01;
        entry.dwParentId = q.parentId;
        char16_t name[kNameUnits] = {};
        if (!ParseDirEntry(buffer.data(), quint32(buffer.size()), q.slotOffset, &entry, q.prevCluster, name, 0,
                           false))
            continue;
        entry.llLocation = qint64(q.firstCluster);
        const int node = AddFolderNode(entry, name, q.parentNode);
        m_Visited.insert(q.firstCluster, node);
        if (Request().kinds.all)
            FlushPendingFolders(node);
        std::fill(first.begin(), first.end(), 0);
        ReadCluster(q.firstCluster, 0, first.data(), 1, 0);
        const bool dots = first[0] == 0x2E && first[32] == 0x2E;
        m_Jobs.push_back({node, quint32(q.firstCluster), true, !dots});
        RunWalkJobs();
    }
}
