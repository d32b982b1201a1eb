#include "common/BootSector.h"

#include "common/ByteOrder.h"
#include "common/SectorRead.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <limits>

bool HasExfatOem(const unsigned char* buf)
{
    return std::memcmp(buf + 3, "EXFAT", 5) == 0;
}

bool HasNtfsOem(const unsigned char* buf)
{
    return std::memcmp(buf + 3, "NTFS", 4) == 0;
}

qint64 ReadVolumeBytes(int fd, quint64 startSector, quint64 byteOffset, void* buf, quint32 len,
                       quint32 sectSize)
{
    std::memset(buf, 0, len);
    if (sectSize == 0)
        return -1;
    const quint64 first = startSector + byteOffset / sectSize;
    const quint32 skip = static_cast<quint32>(byteOffset % sectSize);
    const quint32 sectors = (skip + len + sectSize - 1) / sectSize;
    if (first > static_cast<quint64>(std::numeric_limits<qint64>::max()))
        return -1;
    QByteArray tmp(static_cast<qsizetype>(sectors) * sectSize, '\0');
    const qint64 n = ReadDiskForUnicode(fd, static_cast<qint64>(first), tmp.data(),
                                        static_cast<quint32>(tmp.size()), sectSize);
    if (n <= static_cast<qint64>(skip))
        return n <= 0 ? n : 0;
    const qint64 got = std::min<qint64>(n - skip, len);
    std::memcpy(buf, tmp.constData() + skip, static_cast<size_t>(got));
    return got;
}

quint8 FatTypeOfBootSector(const unsigned char* b)
{
    const quint32 bytesPerSector = ReadLE16(b + 11);
    const quint32 perCluster = b[13];
    const quint32 reserved = ReadLE16(b + 14);
    const quint32 fats = b[16];
    const quint32 rootEntries = ReadLE16(b + 17);
    const quint64 total = ReadLE16(b + 19) ? ReadLE16(b + 19) : ReadLE32(b + 32);
    const quint64 perFat = ReadLE16(b + 22) ? ReadLE16(b + 22) : ReadLE32(b + 36);
    const bool powerOfTwo = perCluster != 0 && (perCluster & (perCluster - 1)) == 0;
    if (bytesPerSector < 512 || bytesPerSector > 4096 || (bytesPerSector & (bytesPerSector - 1)) != 0 ||
        !powerOfTwo || reserved == 0 || fats == 0 || fats > 4 || perFat == 0 || (b[21] != 0xF0 && b[21] < 0xF8))
        return 0;
    const quint64 rootSectors = (quint64(rootEntries) * 32 + bytesPerSector - 1) / bytesPerSector;
    const quint64 meta = reserved + fats * perFat + rootSectors;
    if (total <= meta)
        return 0;
    // FAT32 keeps its root in clusters and its FAT size in the 32-bit field,
    // whatever its count of clusters; the others by the count.
    if (rootEntries == 0)
        return ReadLE16(b + 22) == 0 ? 11 : 0;
    const quint64 clusters = (total - meta) / perCluster;
    return clusters < 4085 ? 1 : clusters < 65525 ? 4 : 0;
}

QByteArray FatFileSystemName(quint8 type)
{
    switch (type) {
    case 1: return QByteArrayLiteral("FAT12");
    case 4: return QByteArrayLiteral("FAT16");
    case 11: return QByteArrayLiteral("FAT32");
    default: return QByteArrayLiteral("FAT");
    }
}

quint8 FatTypeOfVolume(int fd, quint64 startSector, quint32 sectSize)
{
    constexpr quint64 kFat32Copy = 6;
    if (sectSize < 512)
        return 0;
    QByteArray sector(qsizetype(sectSize), '\0');
    auto* b = reinterpret_cast<unsigned char*>(sector.data());
    if (ReadVolumeBytes(fd, startSector, 0, b, sectSize, sectSize) == qint64(sectSize))
        if (const quint8 type = FatTypeOfBootSector(b))
            return type;
    if (ReadVolumeBytes(fd, startSector, kFat32Copy * sectSize, b, sectSize, sectSize) != qint64(sectSize) ||
        ReadLE16(b + 50) != kFat32Copy)
        return 0;
    return FatTypeOfBootSector(b) == 11 ? 11 : 0;
}
