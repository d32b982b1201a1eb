// NTFS volumes found by their boot sector (or its backup) or by the first
// record of their master file table; exFAT volumes by their boot sector.
#include "recovery/engine/lostvolume/QSearchVolumeThread.h"

#include "common/ByteOrder.h"
#include "common/FileSystemCodes.h"
#include "recovery/engine/fs/ntfs/NTFileSys.h"
#include "recovery/engine/fs/ntfs/NtfsRecords.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr quint8 kNtfsSubtype = 7;
constexpr quint8 kExfatSubtype = 3;
constexpr int kMostAttributes = 19;
// Past this many sectors per cluster no NTFS volume is laid out.
constexpr int kLargestClusterShift = 9;
} // namespace

bool QSearchVolumeThread::IsMftRecordAt(quint64 sector)
{
    unsigned char record[kNtfsRecordBytes];
    if (!ReadSectors(sector, 2, record))
        return false;
    if (std::memcmp(record, "FILE", 4) != 0 || (record[4] != '*' && record[4] != '0'))
        return false;
    return NTFileSys::GetFileName(record) == QLatin1String("$MFT");
}

bool QSearchVolumeThread::ProbeNtfsBootSector(const unsigned char* b, quint64 s)
{
    const quint64 v = ReadLE64(b + 40);
    const quint64 k = b[13];
    const quint64 m = ReadLE64(b + 48);
    const quint64 r = ReadLE64(b + 56);
    // Cluster numbers past any disk would wrap the products below.
    const auto mftAt = [&](quint64 start, quint64 cluster) {
        quint64 sector = 0;
        return k != 0 && !__builtin_mul_overflow(k, cluster, &sector) &&
               !__builtin_add_overflow(sector, start, &sector) && IsMftRecordAt(sector);
    };
    quint64 start = 0;
    bool accepted = false;
    unsigned char backup[512];
    if (v != 0 && s + v > s && ReadSector(s + v, backup) && std::memcmp(backup, b, 512) == 0 &&
        !IsVolumeListed(kNtfsSubtype, s)) {
        start = s;
        accepted = true;
    } else if (mftAt(s, m) || mftAt(s, r)) {
        if (IsVolumeListed(kNtfsSubtype, s))
            return false;
        start = s;
        accepted = true;
    } else if (v != 0 && v <= s) {
        // A backup boot sector: the volume ends here.
        start = s - v;
        if (!(mftAt(start, m) || mftAt(start, r)) || IsVolumeListed(kNtfsSubtype, start))
            return false;
        accepted = true;
    }
    if (!accepted)
        return false;
    const quint64 size = std::min(v, m_nDiskSectors);
    if (HideBySize(size, kDriveNtfs, start))
        return false;
    FoundVolume f;
    f.tag = "NTFS";
    f.fileSystem = kDriveNtfs;
    f.subtype = kNtfsSubtype;
    f.start = start;
    f.size = size;
    f.ntfsSectorsPerCluster = quint16(k);
    f.ntfsMft = k * m;
    f.ntfsMirror = k * r;
    RecordVolume(f, s, true);
    return true;
}

quint64 QSearchVolumeThread::GetDataAttributeSize(const unsigned char* source, bool allocated)
{
    unsigned char r[kNtfsRecordBytes];
    std::memcpy(r, source, sizeof r);
    if (!NTFileSys::CheckRecord(r))
        return 0;
    quint32 offset = ReadLE16(r + 20);
    for (int n = 0; n < kMostAttributes && offset + 8 <= sizeof r; ++n) {
        const quint8 type = r[offset];
        if (type == 0xFF)
            return 0;
        if (type == 0x80) {
            // Resident data has no allocated size to give.
            if (r[offset + 8] == 0 || offset + 56 > sizeof r)
                return 0;
            return ReadLE64(r + offset + (allocated ? 40 : 48));
        }
        const quint16 length = ReadLE16(r + offset + 4);
        if (length == 0)
            return 0;
        offset += length;
    }
    return 0;
}

void QSearchVolumeThread::ProbeMftRecord(const unsigned char* source, quint64 s)
{
    // The fix-up is applied once, to a copy: the chunk keeps the bytes the disk gave.
    unsigned char record[kNtfsRecordBytes];
    std::memcpy(record, source, sizeof record);
    if (!NTFileSys::CheckRecord(record) || NTFileSys::GetFileName(record) != QLatin1String("$MFT"))
        return;
    AttrLocator locator{};
    if (!m_pNtfs->FindDataAttributeInBuffer(record, &locator) || locator.bResident)
        return;
    quint32 firstCluster = 0;
    const quint64 clusters = NTFileSys::GetFirstRunCluster(record, &locator, &firstCluster);
    const quint64 allocated = GetDataAttributeSize(record, true);
    if (allocated == 0 || clusters == 0)
        return;
    quint16 perCluster = 0;
    for (int j = 0; j <= kLargestClusterShift; ++j) {
        if (allocated == clusters * 512 * (quint64(1) << j)) {
            perCluster = quint16(1u << j);
            break;
        }
    }
    if (perCluster == 0)
        return;
    const quint64 offset = quint64(firstCluster) * perCluster;
    if (s < offset + 63)
        return;
    const quint64 start = s - offset;
    if (start >= m_nDiskSectors || IsVolumeListed(kNtfsSubtype, start) ||
        HideBySize(m_nDiskSectors - start, kDriveNtfs, start))
        return;
    FoundVolume f;
    f.advance = true;
    f.tag = "NTFS";
    f.fileSystem = kDriveNtfs;
    f.subtype = kNtfsSubtype;
    f.start = start;
    f.size = m_nDiskSectors - start;
    f.ntfsSectorsPerCluster = perCluster;
    f.ntfsMft = offset;
    f.rebuilt = 1;
    RecordVolume(f, s, true);
}

bool QSearchVolumeThread::ProbeExfatBootSector(const unsigned char* b, quint64 s)
{
    const quint64 length = ReadLE64(b + 72);
    const quint32 fatOffset = ReadLE32(b + 80);
    const quint32 fatLength = ReadLE32(b + 84);
    const quint32 clusters = ReadLE32(b + 92);
    const quint32 rootCluster = ReadLE32(b + 96);
    const quint8 sectorShift = b[108];
    const quint8 clusterShift = b[109];
    // The geometry comes from the shift fields; 512- to 4,096-byte sectors, clusters up to 32 MiB.
    if (clusters == 0 || sectorShift < 9 || sectorShift > 12 || sectorShift + clusterShift > 25)
        return false;
    const quint64 perCluster = (quint64(1) << (sectorShift - 9)) << clusterShift;   // in 512-byte sectors
    if (quint64(clusters) * perCluster <= 4096)
        return false;
    // Offsets count the volume's own sectors; the search counts 512-byte ones.
    const quint64 unit = quint64(1) << (sectorShift - 9);
    const quint64 fatAt = quint64(fatOffset) * unit;
    unsigned char fat[512];
    quint64 start = s;
    if (!(ReadSector(s + fatAt, fat) && IsFatMark(fat))) {
        // The backup boot sector lies 12 sectors after the main one.
        if (s < 12 * unit || !(ReadSector(s - 12 * unit + fatAt, fat) && IsFatMark(fat)))
            return false;
        start = s - 12 * unit;
    }
    // The volume's own length, counted in 512-byte sectors as the search counts.
    if (length > (~0ull >> (sectorShift - 9)))
        return false;
    const quint64 sectors = length << (sectorShift - 9);
    if (IsVolumeListed(kExfatSubtype, start) || HideBySize(sectors, kDriveExFat, start))
        return false;
    FoundVolume f;
    f.tag = "ExFAT";
    f.fileSystem = kDriveExFat;
    f.subtype = kExfatSubtype;
    f.start = start;
    f.size = std::min(sectors, m_nDiskSectors);
    f.sizeTextSectors = sectors;
    f.sectorsPerFat = fatLength;
    f.reserved = fatOffset;
    f.sectorsPerCluster = perCluster <= 0xFF ? quint8(perCluster) : 0;
    f.rootCluster = rootCluster;
    RecordVolume(f, s, true);
    return true;
}
