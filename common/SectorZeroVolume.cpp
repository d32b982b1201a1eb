#include "common/SectorZeroVolume.h"

#include "common/BootSector.h"
#include "common/ByteOrder.h"
#include "common/Drive.h"
#include "common/MbrChain.h"

#include <QByteArray>
#include <QString>

#include <cstring>

namespace {

constexpr quint32 kMftRecordBytes = 1024;
constexpr quint32 kVolumeNameType = 0x60;
// Bytes of an MFT record before its first update-sequence fix-up.
constexpr quint32 kRecordWindow = 512;

bool IsFatClusterSize(quint8 s)
{
    // A power of two has a single bit set, so 8 & 7 is 0 while 12 & 11 leaves 8; zero would pass
    // that test and is refused first.
    return s != 0 && (s & (s - 1)) == 0;
}

void SetName(LogicalDriveInfo* rec, const QString& name)
{
    SetUtf16Field(rec->PartName, sizeof rec->PartName, name);
}

QString Label(const unsigned char* b, int at)
{
    return QString::fromLatin1(reinterpret_cast<const char*>(b + at), 11);
}

} // namespace

QString ExfatVolumeLabel(const unsigned char* b, int fd, quint64 startSector, quint32 ss)
{
    constexpr quint32 kEntryBytes = 32;
    constexpr quint32 kMaxClusterBytes = 32u << 20;
    const quint8 sectorShift = b[108];
    const quint8 clusterShift = b[109];
    const quint32 heap = ReadLE32(b + 88);
    const quint32 clusters = ReadLE32(b + 92);
    const quint32 root = ReadLE32(b + 96);
    // The shifts allow sectors of 512 to 4096 bytes and clusters up to 2^25 bytes (32 MiB), which
    // bounds the buffer below. Clusters are numbered from 2; testing root < 2 first keeps root - 2
    // from wrapping.
    if (sectorShift < 9 || sectorShift > 12 || sectorShift + clusterShift > 25 || root < 2
        || root - 2 >= clusters)
        return QString();
    const quint32 sectorBytes = 1u << sectorShift;
    const quint32 clusterBytes = qMin(sectorBytes << clusterShift, kMaxClusterBytes);
    // With 512-byte sectors, clusterShift 3, heap 2048 and root 4 this is (2048 + 16) * 512 =
    // 1,056,768 bytes into the volume. The 64-bit casts keep the shift and the product from
    // overflowing.
    const quint64 at = (quint64(heap) + (quint64(root - 2) << clusterShift)) * sectorBytes;
    QByteArray cluster(int(clusterBytes), '\0');
    if (ReadVolumeBytes(fd, startSector, at, cluster.data(), clusterBytes, ss) <= 0)
        return QString();
    const auto* d = reinterpret_cast<const unsigned char*>(cluster.constData());
    for (quint32 off = 0; off + kEntryBytes <= clusterBytes; off += kEntryBytes) {
        const unsigned char type = d[off];
        if (type == 0x00)
            break;   // the end of the directory
        if (type != 0x83)
            continue;
        // The length byte comes from the disk; capped at 11 units, the name ends by byte 24 of the
        // 32-byte entry.
        const quint32 units = qMin<quint32>(d[off + 1], 11);
        QString name;
        for (quint32 i = 0; i < units; ++i)
            name += QChar(ReadLE16(d + off + 2 + 2 * i));
        return name;
    }
    return QString();
}

bool IsFatBootSector(const unsigned char* b)
{
    if (b[17] == 0 && (b[18] == 0 || b[18] == 2) && (b[21] == 0xF8 || b[21] == 0xF0))
        return true;
    // Other root-folder sizes (224 entries on a 1.44 MB floppy): a jump and a whole FAT geometry.
    return (b[0] == 0xEB || b[0] == 0xE9) && FatTypeOfBootSector(b) != 0;
}

namespace {

// The name in the $Volume record (record 3 of the master file table).
QString NtfsVolumeName(int fd, quint64 start, quint64 mftSector, quint32 ss)
{
    unsigned char r[kRecordWindow];
    if (ReadVolumeBytes(fd, start, mftSector * ss + 3 * kMftRecordBytes, r, sizeof r, ss) <= 0)
        return QString();
    quint32 off = ReadLE16(r + 20);
    // A length of zero or one larger than the rest of the window ends the walk, so off moves
    // forward and stays inside r. A name attribute beyond the record's first 512 bytes is not
    // found.
    for (quint32 step = 0; step <= ss && off + 8 <= sizeof r; ++step) {
        const quint32 type = ReadLE32(r + off);
        const quint32 len = ReadLE32(r + off + 4);
        if (type == 0xFFFFFFFF || len == 0 || len > sizeof r - off)
            break;
        if (type == kVolumeNameType) {
            if (len <= 24)
                return QString();
            QString name;
            // The UTF-16 units start 24 bytes into the attribute: a length of 40 gives (40 - 24) /
            // 2 = 8 units.
            for (quint32 i = 24; i + 1 < len && name.size() < 64; i += 2)
                name += QChar(ReadLE16(r + off + i));
            return name;
        }
        off += len;
    }
    return QString();
}

void AddExfat(const unsigned char* b, int fd, quint32 ss)
{
    LogicalDriveInfo* rec = AppendLogicalDrive();
    rec->llPartEnd = ReadLE64(b + 72);
    rec->bVolumeKind = kVolumeKindExfat;
    const QString name = ExfatVolumeLabel(b, fd, 0, ss);
    SetName(rec, name.isEmpty() ? QStringLiteral("Untitled-ExFAT") : name);
}

} // namespace

void DescribeNtfsVolume(LogicalDriveInfo* rec, const unsigned char* b, int fd, quint32 ss)
{
    // The boot sector's count leaves out the backup boot sector behind the volume, hence the + 1:
    // start 2048 and count 204,799 give end 206,848, the first sector past it.
    rec->llPartEnd = rec->llPartStart + ReadLE64(b + 40) + 1;
    rec->bVolumeKind = kVolumeKindNtfs;
    rec->bClusterSectors = b[13];
    rec->llMftSector = ReadLE64(b + 48) * rec->bClusterSectors;
    const QString name = NtfsVolumeName(fd, rec->llPartStart, rec->llMftSector, ss);
    SetName(rec, name.isEmpty() ? QStringLiteral("Untitled-NT") : name);
}

bool DescribeFatVolume(LogicalDriveInfo* rec, const unsigned char* b)
{
    if (!IsFatClusterSize(b[13]))
        return false;
    // Volumes below 65,536 sectors keep their size in the 16-bit field alone.
    // A size past the disk's end is an image cut short: the volume is listed
    // with it and read as far as the disk holds.
    const quint16 small = ReadLE16(b + 19);
    const quint64 size = small ? small : ReadLE32(b + 32);
    if (size == 0)
        return false;
    rec->llPartEnd = rec->llPartStart + size;
    rec->bVolumeKind = kVolumeKindFat;
    rec->bPartType = 11;
    if (std::memcmp(b + 82, "FAT32", 5) == 0) {
        SetName(rec, Label(b, 71).trimmed());
    } else if (std::memcmp(b + 54, "FAT16", 5) == 0) {
        rec->bPartType = 4;
        SetName(rec, Label(b, 43));
    } else if (std::memcmp(b + 54, "FAT12", 5) == 0) {
        rec->bPartType = 1;
        SetName(rec, Label(b, 43));
    }
    return true;
}

void AddSectorZeroVolume(const unsigned char* b, int fd, quint32 sectSize)
{
    if (!IsFatBootSector(b)) {
        if (HasExfatOem(b))
            AddExfat(b, fd, sectSize);
        return;
    }
    // Filled in apart from the list, so that a boot sector refused below leaves no entry behind;
    // its zeroed llPartStart is the volume's start.
    LogicalDriveInfo found{};
    // NTFS boot sectors pass the FAT test too, so the OEM name decides here, but a FAT32 or FAT16
    // type string outweighs it.
    if (std::memcmp(b + 82, "FAT32", 5) != 0 && std::memcmp(b + 54, "FAT16", 5) != 0 && HasNtfsOem(b)) {
        if (!IsFatClusterSize(b[13]))
            return;
        DescribeNtfsVolume(&found, b, fd, sectSize);
    } else if (!DescribeFatVolume(&found, b)) {
        return;
    }
    *AppendLogicalDrive() = found;
}

void AddUnmappedImageVolume(const unsigned char* b, int fd, quint32 sectSize, quint64 imageBytes)
{
    AddSectorZeroVolume(b, fd, sectSize);
    // Tested after the boot-sector attempt, which has to come first: the HFS header is looked at
    // only while StartEfs is unset.
    if (!StartEfs)
        AddWholeDiskHfsVolume(b, sectSize, imageBytes);
}

quint8 WholeDiskHfsKind(const unsigned char* b)
{
    if (std::memcmp(b + 1024, "H+", 2) == 0)
        return kVolumeKindHfsPlus;
    return std::memcmp(b + 1024, "HX", 2) == 0 ? kVolumeKindHfsx : kVolumeKindUnknown;
}

bool AddWholeDiskHfsVolume(const unsigned char* b, quint32 sectSize, quint64 diskBytes)
{
    const quint8 kind = WholeDiskHfsKind(b);
    if (kind == kVolumeKindUnknown || sectSize == 0)
        return false;
    LogicalDriveInfo* rec = AppendLogicalDrive();
    // Part of a sector at the end is dropped: 1,000,000 bytes at 512 give 1953.
    rec->llPartEnd = diskBytes / sectSize;
    rec->bVolumeKind = kind;
    return true;
}
