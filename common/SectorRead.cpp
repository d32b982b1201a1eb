#include "common/SectorRead.h"

#include "platform/RawDevice.h"

#include <unistd.h>

namespace {

constexpr int kMaxPathUnits = 128;

qint64 ReadOnce(const QString& path, qint64 sector, void* buffer, quint32 bytes, quint32 sectSize)
{
    const int fd = OpenDevice(path);
    const qint64 n = ReadDiskForUnicode(fd, sector, buffer, bytes, sectSize);
    if (fd >= 0)
        ::close(fd);
    return n;
}

} // namespace

qint64 ReadDiskForUnicode(int fd, qint64 sector, void* buffer, quint32 bytes, quint32 sectSize)
{
    if (fd < 0 || sector < 0)
        return -1;
    qint64 offset = 0;
    if (__builtin_mul_overflow(sector, static_cast<qint64>(sectSize), &offset))
        return -1;
    return ::pread(fd, buffer, bytes, offset);
}

qint64 ReadDiskForUnicode(const QString& path, qint64 sector, void* buffer, quint32 bytes, int fd,
                          quint32 sectSize)
{
    if (fd != 0)
        return ReadDiskForUnicode(fd, sector, buffer, bytes, sectSize);
    return ReadOnce(path, sector, buffer, bytes, sectSize);
}

qint64 ReadDisk(const char16_t* path, qint64 sector, void* buffer, quint32 bytes, quint32 sectSize)
{
    int units = 0;
    while (path && units < kMaxPathUnits && path[units] != 0)
        ++units;
    return ReadOnce(QString::fromUtf16(path, units), sector, buffer, bytes, sectSize);
}

int OpenDevice(const QString& path)
{
    return OpenRawDevice(path);
}

bool CloseDevice(int fd)
{
    if (fd > 0)
        ::close(fd);
    return true;
}
