// FAT12, FAT16 and FAT32 volumes found by their boot sector (or a FAT32
// backup), and volumes rebuilt from the directory clusters met by the pass.
#include "recovery/engine/lostvolume/QSearchVolumeThread.h"

#include "common/BootSector.h"
#include "common/ByteOrder.h"
#include "common/FileSystemCodes.h"
#include "common/DriveList.h"
#include "recovery/engine/fs/fat/CDosPartition.h"

#include <QMutexLocker>

#include <algorithm>
#include <array>
#include <cstring>

namespace {
// What the 4 MiB table of 22-byte records holds; further clusters are dropped.
constexpr size_t kMostDirClusters = 4 * 1024 * 1024 / 22;
constexpr size_t kMostVoters = 5000;
constexpr quint32 kMostBackwardReads = 50000;
// A volume below 2 MiB is not taken (a floppy's boot sector in a file, say).
constexpr quint64 kSmallestVolume = 4096;
constexpr std::array<quint32, 8> kClusterSizes = {8, 64, 16, 32, 128, 4, 1, 2};

// The name of a volume rebuilt without a boot sector, by the FAT type the vote gave.
QByteArray FatTag(quint8 type)
{
    return FatFileSystemName(type == 2 ? 11 : type == 1 ? 4 : 1);
}
} // namespace

bool QSearchVolumeThread::ProbeFatBootSector(const unsigned char* b, quint64 s)
{
    BootInfo info{};
    if (!CDosPartition::ParseBootSector(b, &info) || info.dwReservedSectors <= 0 || info.dwSectorsPerFat <= 0)
        return false;
    unsigned char fat[512];
    quint64 start = s;
    if (!(ReadSector(s + quint64(info.dwReservedSectors), fat) && IsFatMark(fat))) {
        // A FAT32 backup boot sector says at byte 50 where it lies in the volume.
        const quint16 backupAt = info.bFatType == 2 ? ReadLE16(b + 50) : 0;
        if (backupAt == 0 || backupAt >= quint32(info.dwReservedSectors) || s < backupAt)
            return false;
        start = s - backupAt;
        if (!(ReadSector(start + quint64(info.dwReservedSectors), fat) && IsFatMark(fat)))
            return false;
    }
    if (IsVolumeListed(info.bFatType, start))
        return false;
    // The volume's own sector count; the FAT's capacity where the boot sector gives none.
    const quint64 perSector = info.bFatType == 0 ? 341 : info.bFatType == 1 ? 256 : 128;
    const quint64 estimate = perSector * info.bSectorsPerCluster * quint64(info.dwSectorsPerFat);
    const quint64 own = ReadLE16(b + 19) ? ReadLE16(b + 19) : ReadLE32(b + 32);
    const quint64 size = own ? own : estimate;
    if (size < kSmallestVolume || HideBySize(size, kDriveFat, start))
        return false;
    FoundVolume f;
    // Named as the drive lists name a FAT volume: by the boot sector it was found by.
    const quint8 type = FatTypeOfBootSector(b);
    f.tag = type ? FatFileSystemName(type) : FatTag(info.bFatType);
    f.fileSystem = kDriveFat;
    f.subtype = info.bFatType;
    f.start = start;
    // The volume cannot run past the disk.
    f.size = std::min(size, m_nDiskSectors > start ? m_nDiskSectors - start : 0);
    f.sectorsPerFat = quint32(info.dwSectorsPerFat);
    f.reserved = quint32(info.dwReservedSectors);
    f.rootDirSectors = info.wRootDirSectors;
    f.sectorsPerCluster = info.bSectorsPerCluster;
    f.rootCluster = info.dwRootCluster;
    RecordVolume(f, s, true);
    return true;
}

void QSearchVolumeThread::CollectDirectoryCluster(const unsigned char* b, quint64 s)
{
    if (std::memcmp(b, ".       ", 8) != 0 || std::memcmp(b + 32, "..      ", 8) != 0)
        return;
    // The table keeps 32-bit sectors: clusters past them cannot be grouped.
    if (m_DirClusters.size() >= kMostDirClusters || s > 0xFFFFFFFFu)
        return;
    const quint32 cluster = quint32(ReadLE16(b + 20)) << 16 | ReadLE16(b + 26);
    m_DirClusters.push_back({quint32(s), cluster, 0, true});
}

void QSearchVolumeThread::GroupDirectoryClusters()
{
    const quint32 diskLow = quint32(m_nDiskSectors);
    for (const quint32 k : kClusterSizes) {
        quint32 running = 0;
        for (DirCluster& r : m_DirClusters) {
            r.dwCandidate = r.dwSector - k * (r.dwCluster - 2);
            // A start past the disk keeps the cluster out of every group.
            if (r.dwCandidate > diskLow)
                r.dwCandidate = running++;
            r.bPending = true;
        }
        for (size_t i = 0; i < m_DirClusters.size(); ++i) {
            if (!m_DirClusters[i].bPending)
                continue;
            std::vector<DirCluster> group;
            const quint32 candidate = m_DirClusters[i].dwCandidate;
            for (size_t j = i; j < m_DirClusters.size(); ++j) {
                DirCluster& r = m_DirClusters[j];
                if (r.bPending && r.dwCandidate == candidate) {
                    r.bPending = false;
                    group.push_back(r);
                }
            }
            if (group.size() >= 4)
                ReconstructFatVolume(group);
        }
    }
}

void QSearchVolumeThread::ReconstructFatVolume(const std::vector<DirCluster>& group)
{
    m_pDos->m_Candidates.clear();
    for (size_t i = 0; i < group.size() && i < kMostVoters; ++i) {
        DirectoryCandidate c{};
        c.dwSector = group[i].dwSector;
        c.dwCluster = group[i].dwCluster;
        m_pDos->m_Candidates.push_back(c);
    }
    const quint8 c = m_pDos->EstimateSectorsPerCluster();
    if (c == 0)
        return;
    std::vector<CandidateCount> counts;
    for (const DirectoryCandidate& r : m_pDos->m_Candidates)
        CDosPartition::AddCandidateCount(counts, r.dwSector - quint32(r.bVote) * (r.dwCluster - 2), r.bVote);
    CDosPartition::SortCandidateCounts(counts);

    const quint64 n = m_nDiskSectors;
    unsigned char sector[512];
    for (const CandidateCount& candidate : counts) {
        const quint64 d = candidate.dwValue;
        const quint64 k = candidate.dwExtra;
        if (d == 0 || k == 0)
            continue;
        // Backward search for the first sector of a FAT.
        qint64 t = -1;
        quint32 reads = 0;
        bool reachedZero = false;
        for (quint64 at = d;; --at) {
            if (at == 0) {
                reachedZero = true;
                break;
            }
            if (reads == kMostBackwardReads)
                break;
            ++reads;
            if (ReadSector(at, sector) && IsFatMark(sector)) {
                t = qint64(at);
                break;
            }
        }
        qint64 x = 0;
        qint64 u = 0;
        bool found = false;
        bool confirmed = false;
        bool secondFat = false;
        if (t < 0 && reachedZero) {
            x = d < 2112 ? (qint64(d) - 96) / 2 : (qint64(d) - 95) / 2;
            u = 2 * x;
        } else if (t < 0) {
            x = 1;
            u = 2;
        } else {
            found = true;
            x = qint64(d) - t;
            u = 2;
            if (x >= 2 && x <= 1023) {
                if (x > 298) {
                    x = (x - 32) / 2;
                    u = 2 * x;
                    confirmed = true;
                    found = false;
                } else {
                    x -= 32;
                    secondFat = true;
                }
            } else if (x >= 1024) {
                if (t < x || x > 49999) {
                    x /= 2;
                    u = 2 * x;
                    confirmed = true;
                    found = false;
                } else {
                    secondFat = true;
                }
            }
        }
        // A FAT shorter than the gap of a root directory has no place before the data.
        if (x <= 0)
            continue;
        if (secondFat) {
            confirmed = t - x > 0 && ReadSector(quint64(t - x), sector) && IsFatMark(sector);
            u = 2 * x;
        }
        if (qint64(d) < u)
            continue;
        qint64 start = qint64(d) - u;
        const auto q = [&] { return start >= 0 && quint64(start) <= n ? (n - quint64(start)) / c : 0; };
        quint8 type = 0;
        quint64 size = 0;
        if (x == 1) {
            start -= 32;
            type = 2;
            size = n - quint64(std::max<qint64>(start, 0));
        } else if (x >= 1024) {
            if (q() >= quint64(x - 1) * 512 / 4) {
                start -= 32;
            } else {
                x /= 2;
                start = qint64(d) - 2 * x - 32;
                found = false;
                confirmed = true;
            }
            size = quint64(512 * x / 4) * k;
            if (x == 1) {
                size = n - quint64(std::max<qint64>(start, 0));
                type = 2;
            } else if (x > 266) {
                type = 2;
            } else {
                continue;
            }
        } else if (x >= 20 && x <= 266) {
            if (q() >= quint64(x - 1) * 512 / 2) {
                start -= 33;
            } else {
                x /= 2;
                start = qint64(d) - 2 * x - 33;
                found = false;
                confirmed = true;
            }
            type = 1;
            size = quint64(x * 512 / 2) * k;
        } else if (x >= 267 && x <= 1023) {
            x /= 2;
            start -= 33;
            if (x > 266)
                continue;
            type = 1;
            size = quint64(x * 512 / 2) * k;
        } else {
            if (q() < quint64(512 * 8 * x / 12)) {
                x /= 2;
                start = qint64(d) - 2 * x;
                found = false;
                confirmed = true;
            }
            start -= 33;
            type = 0;
            size = quint64(512 * 8 * x / 12) * k;
        }
        if (start <= 0 || x <= 0)
            continue;
        // Decision reached: this group is done whatever follows.
        bool listed = false;
        {
            QMutexLocker lock(&DriveListLock());
            for (const Drive* dr = pDriveListStart; dr && !listed; dr = dr->pNext)
                listed = dr->bRebuiltBootData == 1 && dr->llStartSector == quint64(start) &&
                         dr->bPartitionType == type && dr->fatGeometry.dwSectorsPerFat == quint32(x) &&
                         dr->fatGeometry.bSectorsPerCluster == c;
        }
        if (listed || HideBySize(size, kDriveFat, quint64(start)))
            return;
        std::vector<quint32> clusters;
        clusters.reserve(group.size());
        for (const DirCluster& r : group)
            clusters.push_back(r.dwCluster);
        FoundVolume f;
        f.advance = true;
        f.tag = FatTag(type);
        f.fileSystem = kDriveFat;
        f.subtype = type;
        f.start = quint64(start);
        f.size = size;
        f.sectorsPerFat = quint32(x);
        f.reserved = type == 2 ? 32 : 1;
        f.rootDirSectors = type == 2 ? 0 : 32;
        f.sectorsPerCluster = c;
        f.rebuilt = 1;
        f.dirClusters = clusters;
        RecordVolume(f, 0, false);
        if (x == 1 || (found && confirmed))
            return;
        // The FATs were not both seen: a second reading of the same data area.
        FoundVolume alt = f;
        if (d > 513) {
            alt.start = d - 34;
            alt.size = n > alt.start ? n - alt.start : 0;
            alt.reserved = 32;
            alt.rootDirSectors = 0;
            alt.subtype = 2;
        } else {
            alt.start = d - 35;
            alt.size = std::min<quint64>(n > alt.start ? n - alt.start : 0, 4194304);
            alt.reserved = 1;
            alt.rootDirSectors = 32;
            alt.subtype = 1;
        }
        alt.tag = FatTag(alt.subtype);
        alt.sectorsPerFat = 1;
        if (!IsHiddenBySize(alt.size))
            RecordVolume(alt, 0, false);
        return;
    }
}
