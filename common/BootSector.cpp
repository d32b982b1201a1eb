#include "common/BootSector.h"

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
