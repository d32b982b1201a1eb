// The last deep step: directory entries that survive where no walk reached,

// in the fixed root, in cluster chains the FAT still holds, and in free
// clusters.
#include "recovery/engine/fs/fat/CDosPartition.h"

#include "common/ByteOrder.h"
#include "common/FileSystemCodes.h"
#include "recovery/engine/fs/carving/CarvePass.h"
#include "recovery/engine/results/ResultStore.h"

#include <algorithm>
#include <cstdlib>

namespace {
// Lists directory entries that the earlier walks left unreached, working from the marks in
// m_ClusterMap: 0 for a free cluster, 1 for one the FAT holds but nothing has claimed, 2 for one
// already dealt with. RecoverBrokenEntries first takes orphan chains on FAT32 or, in some cases,
// the fixed root, and then free clusters. Clusters are marked 2 as they are handled, which keeps
// later steps from listing them again, so the map must be built and the walks finished beforehand.
// Files are handed to HandleFile, while folder entries at most refresh the name of a folder known
// by its location.
constexpr quint32 kSlot = 32;
constexpr quint32 kNoCluster = 0xFFFFFFFFu;
constexpr int kNameUnits = 260;
// ReadDeepWindow passes its sector count on as a quint16, so this must stay below 65536.
constexpr quint32 kWindowSectors = 16384;
} // namespace

void CDosPartition::RecoverBrokenEntries()
{
    // A found volume's pass walks from its known folders only: neither its
    // root nor its free clusters have been looked at.
    const bool knownFolders = !m_KnownFolderClusters.empty();
    // A FAT32 root is an ordinary cluster chain, so there is no fixed region to read.
    if (m_nFatType == 2)
        ListOrphanChains();
    else if (m_nFatSource == 2 || knownFolders)
        ListFixedRootEntries();
    // These are the values UseSectorClusters sets when nothing tells where clusters lie.
    const bool guessedGeometry = m_nSectorsPerCluster == 1 && m_dwSectorsPerFat == 1 && m_dwReservedSectors == 0
                                 && m_dwRootDirSectors == 0;
    // Without a FAT the map marks no cluster as held, so free ones cannot be told apart; the
    // search then runs only for a known-folder pass.
    if (!Request().Stopped() && !guessedGeometry && (m_nFatSource != 2 || knownFolders))
        FindBrokenEntries();
}

// When the root was not walked (no FAT, or a found volume's pass): its files
// are listed, and its folders give their names to the folders named by cluster.
void CDosPartition::ListFixedRootEntries()
{
    const quint64 bytes = quint64(m_dwRootDirSectors) * m_dwSectorSize;
    // ParseDirEntry takes the region's size as 32 bits, and a volume without a fixed root has
    // nothing to read.
    if (bytes == 0 || bytes > 0xFFFFFFFFu)
        return;
    std::vector<unsigned char> region(bytes, 0);
    if (!ReadSectors(FatStart(2), m_dwRootDirSectors, region.data(), 0))
        return;
    const quint32 bound = quint32(std::min<quint64>(DataClusters() + 2, 0xFFFFFFFFu));
    // A first byte of zero marks the end of a directory, so slots behind it are not looked at.
    for (quint32 at = 0; at + kSlot <= bytes && region[at] != 0 && !Request().Stopped(); at += kSlot) {
        tagNTDIR entry{};
        char16_t name[kNameUnits] = {};
        // Only verdict 1 is accepted here, whereas the chain and cluster listings take any verdict
        // but 0.
        if (CheckShortEntryEx(region.data() + at, bound, nullptr) != 1
            || !ParseDirEntry(region.data(), quint32(bytes), at, &entry, kNoCluster, name, 0, false))
            continue;
        entry.bFileSystemCode = kEntryFat;
        if (IsFolder(entry))
            Store()->RefreshFolderByLocation(&entry, name);
        else
            HandleFile(&entry, name, -1, true, tr(" Entries Found"));
    }
}

void CDosPartition::ListOrphanChains()
{
    emit SetMaxProgressValue((unsigned long)(m_dwFatEntries > 2 ? m_dwFatEntries - 2 : 0));
    quint32 message = 0;
    for (quint64 i = 2; i < m_dwFatEntries; ++i) {
        if (i % 32 == 0) {
            // The counter restarts at 1 after a report, so messages come 100 steps of 32 clusters
            // apart: at cluster 32, then 3232.
            if (message == 0 || message == 100) {
                emit SetProgressValue((unsigned long)i);
                emit ProcessInfo(tr("Reading Cluster ") + QString::number(i) + tr(" of ")
                                 + QString::number(m_dwFatEntries));
                message = 1;
            } else {
                ++message;
            }
        }
        if (Request().Stopped() || i >= m_ClusterMap.size())
            break;
        // Value 1 means the FAT holds the cluster and no walk or file has claimed it.
        if (m_ClusterMap[size_t(i)] != 1)
            continue;
        quint32 value = 0;
        if (!FatValue(i, &value))
            break;
        // Marks the whole chain before listing it, so its later clusters do not start chains of
        // their own; for cluster 2 only that cluster is marked.
        MarkEntryClusters(i, nullptr, false);
        ListOrphanChain(quint32(i), value == 0);
    }
}

// A chain the FAT holds that no folder leads to: its file entries are listed
// under a "$Root" folder named by its first cluster.
void CDosPartition::ListOrphanChain(quint32 first, bool deleted)
{
    if (!IsDirectoryCluster(first))
        return;
    quint32 bytes = 0;
    quint32* chain = GetClusterChain(first, &bytes);
    // Copied into a vector and freed at once, because the loops below return from several places.
    // The size comes in bytes, four per cluster number.
    std::vector<quint32> clusters(chain, chain + bytes / 4);
    std::free(chain);
    std::vector<unsigned char> buffer(ClusterBytes(), 0);
    const quint32 bound = m_dwFatEntries;
    int made = -1;
    quint32 prev = kNoCluster;
    bool anyFile = false;
    for (size_t k = 0; k < clusters.size() && !Request().Stopped(); ++k) {
        std::fill(buffer.begin(), buffer.end(), 0);
        // A leading dot is how a directory's first cluster begins, not a continuation, so the
        // chain is given up there.
        if (!ReadCluster(clusters[k], 0, buffer.data(), m_nSectorsPerCluster, 0) || buffer[0] == '.')
            return;
        for (quint32 at = 0; at + kSlot <= buffer.size(); at += kSlot) {
            // The end mark finishes the whole chain, not just this cluster.
            if (buffer[at] == 0)
                return;
            quint32 found = 0;
            tagNTDIR entry{};
            entry.bFlags = deleted ? 0x01 : 0x00;
            char16_t name[kNameUnits] = {};
            if (!CheckShortEntryEx(buffer.data() + at, bound, &found)
                || !ParseDirEntry(buffer.data(), quint32(buffer.size()), at, &entry, prev, name, 0, false))
                continue;
            entry.bFileSystemCode = kEntryFat;
            if (IsFolder(entry)) {
                // The cluster found by the check replaces the parsed location when it is above 2.
                if (found > 2)
                    entry.llLocation = found;
                Store()->RefreshFolderByLocation(&entry, name);
                continue;
            }
            // Claims the file's clusters, so the outer loop does not take them for another orphan
            // chain.
            MarkEntryClusters(quint64(entry.llLocation), &entry, false);
            // The folder is made when the first file turns up, so a chain without files leaves no
            // empty folder. For cluster 2 or a folder already visited none is made, and the files
            // go under the root with parent id 0.
            if (first != 2 && made < 0 && !IsFolderVisited(first))
                made = AddMadeFolder(tr("$Root") + QString::number(first), first, m_dwNextId++, -1, false);
            entry.dwParentId = made < 0 ? 0 : m_Folders[size_t(made)].entry.dwId;
            HandleFile(&entry, name, made, made < 0, tr(" Entries Found"));
            anyFile = true;
        }
        // A first cluster without a single file ends the attempt; once a file has been found, this
        // no longer applies.
        if (!anyFile)
            return;
        prev = clusters[k];
    }
}

void CDosPartition::FindBrokenEntries()
{
    if (m_ClusterMap.empty())
        return;
    emit SetMaxProgressValue((unsigned long)(m_dwFatEntries > 2 ? m_dwFatEntries - 2 : 0));
    // Free clusters are read a window at a time, not one system call each.
    const quint32 spc = m_nSectorsPerCluster;
    const quint64 clusterEnd = std::min<quint64>(m_dwFatEntries, HeldClusterEnd());
    // No window holds more clusters than the volume has.
    const quint64 perWindow = std::min<quint64>(std::max<quint32>(kWindowSectors / spc, 1), std::max<quint64>(clusterEnd, 3) - 2);
    std::vector<unsigned char> window(size_t(perWindow) * ClusterBytes(), 0);
    std::vector<bool> readable;
    quint64 windowStart = 0;
    quint64 windowClusters = 0;
    quint32 message = 0;
    std::vector<CarveRange> unclaimed;
    for (quint64 i = 2; i < m_dwFatEntries; ++i) {
        if (i % 32 == 0) {
            // Restarting at 2 brings a report every 288 clusters: at 32, 320, 608.
            if (message == 0 || message % 10 == 0) {
                emit SetProgressValue((unsigned long)i);
                emit ProcessInfo(tr("Reading Cluster  ") + QString::number(i) + tr(" of  ")
                                 + QString::number(m_dwFatEntries) + tr(" for Broken Entries "));
                message = 2;
            } else {
                ++message;
            }
        }
        if (Request().Stopped() || i >= m_ClusterMap.size())
            break;
        // The map is read afresh for each cluster, since listing one cluster can mark the first
        // clusters of its files further on.
        if (m_ClusterMap[size_t(i)] != 0)
            continue;
        quint32 value = 0;
        if (!FatValue(i, &value))
            break;
        if (i >= clusterEnd)
            break;
        // A window opens at the first free cluster past the previous one, so a long used stretch
        // between windows is not read.
        if (i >= windowStart + windowClusters) {
            windowStart = i;
            windowClusters = std::min(perWindow, clusterEnd - i);
            if (!ReadDeepWindow(i, quint32(windowClusters * spc), window, readable))
                std::fill(readable.begin(), readable.end(), false);
        }
        const quint64 k = i - windowStart;
        const unsigned char* bytes = readable[size_t(k)] ? window.data() + k * ClusterBytes() : nullptr;
        // A cluster that was read, is free in the FAT and did not list as a folder is kept for
        // carving.
        if (!ListBrokenCluster(quint32(i), m_dwFatEntries, 1, value == 0, bytes) && value == 0 && bytes)
            AddClusterToRanges(i, &unclaimed);
    }
    // The deep walk carved the rest already; a found volume's pass walked no cluster.
    if (!m_KnownFolderClusters.empty())
        CarveFreeClusters(unclaimed);
}

void CDosPartition::AddClusterToRanges(quint64 cluster, std::vector<CarveRange>* ranges) const
{
    // Merges with the last range only, so clusters must come in ascending order. With data from
    // sector 100 and 8 sectors per cluster, clusters 5 and 6 become 124 to 140, end excluded;
    // cluster 8 then opens 148 to 156.
    const quint64 first = ClusterToSector(cluster);
    if (!ranges->empty() && ranges->back().end == first)
        ranges->back().end = first + m_nSectorsPerCluster;
    else
        ranges->push_back({first, first + m_nSectorsPerCluster});
}

// Whether a cluster holds enough plausible directory entries to be listed as
// a folder; one lone entry is believed only when the slot after it is blank.
bool CDosPartition::ListBrokenCluster(quint32 cluster, quint32 bound, int mode, bool deleted,
                                      const unsigned char* buffer)
{
    // Marked before any test, so a cluster that is unreadable or refused is not tried again.
    MarkClusterUsed(cluster);
    const quint32 size = ClusterBytes();
    if (size == 0 || !buffer)
        return false;
    if (buffer[0] == 0 || (mode == 1 && buffer[0] == '.'))
        return false;
    // An invalid slot before the last sector refuses the cluster; inside it, counting merely
    // stops. With 4096-byte clusters and 512-byte sectors the border is byte 3584.
    const quint32 lastSector = size - m_dwSectorSize;
    int plausible = 0;
    bool earlyEnd = false;
    for (quint32 at = 0; at + kSlot <= size && !Request().Stopped(); at += kSlot) {
        const unsigned char* slot = buffer + at;
        if (slot[0] == 0) {
            earlyEnd = ReadLE32(slot) == 0;
            break;
        }
        const int verdict = CheckShortEntryEx(slot, bound, nullptr);
        if (verdict == 0) {
            if (at < lastSector)
                return false;
            break;
        }
        const quint32 bytes = ReadLE32(slot + 28);
        const quint32 low = ReadLE16(slot + 26);
        // Counts entries whose size is 0 or at least 10 bytes and whose low cluster word is
        // nonzero and within the bound.
        if (verdict == 1 && (bytes == 0 || bytes >= 10) && low != 0 && low <= bound)
            ++plausible;
    }
    if (plausible == 0 || (plausible == 1 && !earlyEnd))
        return false;
    // One or two plausible entries are thin evidence, so as many leading slots must also parse.
    // This happens before AddMadeFolder, which would already have added the folder and used up an
    // id.
    if (plausible <= 2) {
        for (int k = 0; k < plausible; ++k) {
            tagNTDIR probe{};
            probe.bFlags = deleted ? 0x01 : 0x00;
            char16_t name[kNameUnits] = {};
            if (!ParseDirEntry(buffer, size, quint32(k) * kSlot, &probe, kNoCluster, name, 0, true))
                return false;
        }
    }
    const QString word = mode == 1 ? tr("Broken") : tr("Root");
    const int node = AddMadeFolder(word + QString::number(cluster), cluster, m_dwNextId++, -1, deleted);
    const quint32 parentId = m_Folders[size_t(node)].entry.dwId;
    // A second pass does the listing, now that the folder exists and can serve as parent.
    for (quint32 at = 0; at + kSlot <= size && buffer[at] != 0 && buffer[0] != '.' && !Request().Stopped();
         at += kSlot) {
        quint32 found = 0;
        tagNTDIR entry{};
        entry.bFlags = deleted ? 0x01 : 0x00;
        entry.dwParentId = parentId;
        char16_t name[kNameUnits] = {};
        if (!CheckShortEntryEx(buffer + at, bound, &found)
            || !ParseDirEntry(buffer, size, at, &entry, kNoCluster, name, 0, true))
            continue;
        entry.bFileSystemCode = kEntryFat;
        if (IsFolder(entry)) {
            if (found > 2)
                entry.llLocation = found;
            // Folder entries are not listed here; mode 0 uses them to refresh known folders, mode
            // 1 drops them.
            if (mode == 0)
                Store()->RefreshFolderByLocation(&entry, name);
            continue;
        }
        // Only the first cluster is marked, without following the FAT from an entry found in such
        // a cluster.
        MarkEntryClusters(quint64(entry.llLocation), nullptr, true);
        HandleFile(&entry, name, node, false, tr(" Entries Found"));
    }
    return true;
}
