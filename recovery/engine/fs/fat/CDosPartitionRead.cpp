// Entry data readers and the short-entry tests the directory walks build on.
#include "recovery/engine/fs/fat/CDosPartition.h"

#include "common/ByteOrder.h"
#include "common/SectorRead.h"


#include <algorithm>
#include <cstring>

namespace {
constexpr quint8 kDeleted = 0x01;
constexpr quint8 kFoundBySignature = 0x04;

bool StartsWithDotEntries(const unsigned char* p)
{
    return p[0] == '.' && p[32] == '.';
}

quint32 FirstCluster(const unsigned char* entry)
{
    return quint32(ReadLE16(entry + 20)) << 16 | ReadLE16(entry + 26);
}
} // namespace

quint64 CDosPartition::ClusterToSector(quint64 cluster) const
{
    const quint64 dataStart = quint64(qint64(m_dwReservedSectors) + qint64(m_nFatCount) * m_dwSectorsPerFat
                                      + m_dwRootDirSectors);
    return (cluster - 2) * m_nSectorsPerCluster + dataStart;
}

bool CDosPartition::EntryByteRuns(const tagNTDIR& e, bool deleted, ByteRuns* runs)
{
    m_strRunsShort.clear();
    const quint64 ss = SectorSize();
    if (ss == 0)
        return false;
    const quint64 size = e.llSize;
    if (size == 0)
        return true;
    const quint64 base = m_bAbsoluteSectors ? 0 : m_qwStartSector;
    // The whole volume, also where a cut source ends before it: the saver
    // tells a file it holds nothing of from one it holds in part.
    const quint64 end = (m_qwStartSector + VolumeSectors()) * ss;
    const quint32 first = EntryFirstCluster(e);
    const quint64 lastCluster = DataClusters() + 1;
    // A first cluster no cluster of the volume has: nowhere to read it from.
    if (first < 2 || first > lastCluster)
        return false;
    const bool carved = e.bFlags & kFoundBySignature;
    const quint32 endCluster = quint32(std::min<quint64>(lastCluster + 1, 0xFFFFFFFFu));
    // A run taken from a size field ends where another listed file's data
    // begins: past there it would be that file's bytes.
    const auto runBytes = [&] {
        return carved ? size
                      : RunUpToNextListed(first, size, ClusterBytes(), kEntryFat,
                                          m_nFatType == 2 ? m_dwRootCluster : 0, endCluster);
    };
    // A volume read without a FAT: every file is one contiguous stretch.
    const bool withoutFat = m_nSectorsPerCluster == 1 && m_dwSectorsPerFat == 1 && m_dwReservedSectors == 0
                            && m_dwRootDirSectors == 0 && m_nFatSource == 2;
    if (withoutFat) {
        AddByteRun(runs, (base + ClusterToSector(first)) * ss, runBytes(), end);
        NoteRunsShort(*runs, size);
        return true;
    }
    const bool guessed = (e.bFlags & (kFoundBySignature | kDeleted)) || deleted;
    const bool run = guessed || m_nFatSource == 2;
    const quint64 bytes = run ? runBytes() : size;
    quint32 listBytes = 0;
    quint32* list = run ? GetClusterList(first, &listBytes, bytes, true) : GetClusterChain(first, &listBytes);
    AddClusterRuns(runs, list, listBytes, ClusterBytes(), bytes, end,
                   [&](quint32 c) { return (base + ClusterToSector(c)) * ss; });
    NoteRunsShort(*runs, size);
    return true;
}

quint64 CDosPartition::VolumeSectors() const
{
    const quint64 range = m_qwOrigEnd > m_qwOrigStart ? m_qwOrigEnd - m_qwOrigStart : 0;
    return std::max({range, m_qwTotalSectors, m_qwBootSectors});
}

quint64 CDosPartition::HeldClusterEnd() const
{
    const quint64 dataStart = ClusterToSector(2);
    if (m_nSectorsPerCluster == 0 || m_qwTotalSectors <= dataStart)
        return 2;
    return std::min(DataClusters(), (m_qwTotalSectors - dataStart) / m_nSectorsPerCluster) + 2;
}

// Clusters count over the whole volume, so entries and folders that lie past
// the end of a source cut short are still listed (and read as far as it holds).
quint64 CDosPartition::GetDataAreaSectors() const
{
    const quint64 sectors = VolumeSectors();
    const qint64 meta = qint64(m_dwReservedSectors) + qint64(m_nFatCount) * m_dwSectorsPerFat + m_dwRootDirSectors;
    return meta < 0 || quint64(meta) >= sectors ? 0 : sectors - quint64(meta);
}

quint64 CDosPartition::DataClusters() const
{
    return m_nSectorsPerCluster ? GetDataAreaSectors() / m_nSectorsPerCluster : 0;
}

// The chain as the FAT links it, ended by a cluster outside the accepted
// range or by the first repeated cluster (a bit per cluster, so linear).
quint32* CDosPartition::GetClusterChain(quint32 start, quint32* bytes)
{
    *bytes = 0;
    if (m_nFatSource == 2)
        return CopyClusterList({start}, bytes);
    if (Request().Stopped())
        return nullptr;
    // A stop ends the chain before the next cluster is taken.
    const auto next = [this](quint32 c, quint32* value) { return FatNext(c, value) && !Request().Stopped(); };
    return CopyClusterList(FollowChain(start, m_dwFatEntries, next), bytes);
}

// Consecutive clusters from the start that cover the size, never past the
// volume's last cluster.
quint32* CDosPartition::GetClusterList(quint32 start, quint32* bytes, quint64 size, bool contiguous)
{
    *bytes = 0;
    if (!contiguous && m_nFatSource != 2)
        return GetClusterChain(start, bytes);
    return CopyClusterList(ConsecutiveClusters(start, size, ClusterBytes(), DataClusters() + 1, true), bytes);
}

// Sectors are relative to the volume unless restored as absolute; reads that
// would leave the volume fail.
bool CDosPartition::ReadSectors(quint64 sector, quint32 count, void* buffer, int fd)
{
    const quint64 bytes = quint64(count) * m_dwSectorSize;
    if (count == 0 || bytes > 0xFFFFFFFFu)
        return false;
    quint64 absolute = sector;
    if (!m_bAbsoluteSectors) {
        if (sector >= m_qwTotalSectors || count > m_qwTotalSectors - sector)
            return false;
        absolute = m_qwStartSector + sector;
    }
    if (absolute > quint64(std::numeric_limits<qint64>::max()) / m_dwSectorSize)
        return false;
    const int useFd = fd > 0 ? fd : m_fd > 0 ? m_fd : 0;
    return ReadDiskForUnicode(m_strSourcePath, qint64(absolute), buffer, quint32(bytes), useFd, m_dwSectorSize) > 0;
}

bool CDosPartition::ReadCluster(quint64 cluster, quint16 offset, void* buffer, quint16 count, int fd)
{
    if (cluster < 2)
        return false;
    return ReadSectors(ClusterToSector(cluster) + offset, count, buffer, fd);
}

int CDosPartition::CheckShortEntry(const unsigned char* entry, quint32 highest)
{
    return CheckShortEntryEx(entry, highest, nullptr);
}

int CDosPartition::CheckShortEntryEx(const unsigned char* entry, quint32 highest, quint32* found, bool sizeTested)
{
    if (found)
        *found = 0;
    const quint8 attr = entry[11];
    if (attr == 0x0F)
        return 2;
    if (attr > 0x3F)
        return 0;
    const quint32 first = FirstCluster(entry);
    if (first > highest)
        return 0;
    if (sizeTested && ReadLE32(entry + 28) / m_dwSectorSize > GetDataAreaSectors())
        return 0;
    if (std::memchr(entry, 0, 11))
        return 0;
    const quint16 date = ReadLE16(entry + 24);
    const quint32 month = (date >> 5) & 15;
    if (date == 0 || month == 0 || month > 12 || (date & 31) == 0)
        return 0;
    if (attr <= 7)
        return 0;
    if (attr & 0x20) {
        for (int i = 0; i < 8; ++i)
            if (std::strchr("\\/:*?\"<>|", entry[i]) && entry[i])
                return 0;
    } else if (attr & 0x10) {
        std::vector<unsigned char> sector(m_dwSectorSize, 0);
        // A folder whose first sector cannot be read (past the end of a source
        // cut short, or failing) is still the folder its entry names.
        const bool read = ReadCluster(first, 0, sector.data(), 1, 0);
        if (read && !StartsWithDotEntries(sector.data())) {
            if (m_nFatType != 2 || entry[0] != 0xE5)
                return 0;
            // A deleted FAT32 folder whose high word was cleared: try the
            // clusters with the same low word under the next high words.
            for (quint32 k = 1; k <= 15; ++k) {
                const quint32 high = (ReadLE16(entry + 20) & 0xFF00) | ((ReadLE16(entry + 20) + k) & 0xFF);
                const quint32 candidate = high << 16 | ReadLE16(entry + 26);
                if (candidate >= highest)
                    break;
                std::fill(sector.begin(), sector.end(), 0);
                if (ReadCluster(candidate, 0, sector.data(), 1, 0) && StartsWithDotEntries(sector.data())) {
                    if (found)
                        *found = candidate;
                    break;
                }
            }
        }
    }
    if ((ReadLE16(entry + 26) <= 1 && ReadLE16(entry + 20) == 0) || (attr & 0x08))
        return 2;
    return 1;
}

bool CDosPartition::IsDirectoryCluster(quint32 cluster)
{
    const quint32 size = ClusterBytes();
    if (size == 0 || Request().Stopped())
        return false;
    std::vector<unsigned char> buffer(size, 0);
    ReadCluster(cluster, 0, buffer.data(), m_nSectorsPerCluster, 0);
    if (buffer[0] == 0 || buffer[0] == '.')
        return false;
    int n = 0;
    quint32 at = 0;
    for (; at < size && !Request().Stopped(); at += 32) {
        const unsigned char* slot = buffer.data() + at;
        if (slot[0] == 0)
            break;
        const int verdict = CheckShortEntryEx(slot, m_dwFatEntries, nullptr);
        if (verdict == 0)
            break;
        const quint32 bytes = ReadLE32(slot + 28);
        if (verdict == 1 && (bytes == 0 || bytes >= 10))
            ++n;
    }
    if (n >= 2)
        return true;
    const bool endMarker = at < size && ReadLE32(buffer.data() + at) == 0;
    return n == 1 && endMarker;
}
