#include "repair/engine/RepairSectorIO.h"

#include "platform/RawDevice.h"

#include <cerrno>
#include <cstdio>
#include <sys/file.h>
#include <unistd.h>

namespace {

bool ByteOffset(quint64 sector, quint32 sectorSize, off_t* offset)
{
    quint64 bytes = 0;
    if (__builtin_mul_overflow(sector, quint64(sectorSize), &bytes) || bytes > quint64(INT64_MAX))
        return false;
    *offset = off_t(bytes);
    return true;
}

} // namespace

qint64 ReadSectors(int fd, quint64 sector, quint32 sectorSize, void* buffer, quint32 bytes)
{
    off_t offset = 0;
    if (fd < 0 || !ByteOffset(sector, sectorSize, &offset))
        return -1;
    auto* out = static_cast<char*>(buffer);
    quint32 done = 0;
    while (done < bytes) {
        const ssize_t n = ::pread(fd, out + done, bytes - done, offset + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return done > 0 ? qint64(done) : -1;
        if (n == 0)
            break;
        done += quint32(n);
    }
    return done;
}

qint64 ReadSectors(const QString& path, quint64 sector, quint32 sectorSize, void* buffer, quint32 bytes)
{
    const int fd = OpenRawDevice(path);
    const qint64 n = ReadSectors(fd, sector, sectorSize, buffer, bytes);
    if (fd >= 0)
        ::close(fd);
    return n;
}

int OpenDrive(const QString& path)
{
    const int fd = OpenRawDevice(path, true);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool WriteSectors(int fd, quint64 sector, quint32 sectorSize, const void* data, quint32 bytes)
{
    off_t offset = 0;
    if (fd < 0 || !ByteOffset(sector, sectorSize, &offset)) {
        errno = EINVAL;
        std::perror("lseek");
        return false;
    }
    const auto* in = static_cast<const char*>(data);
    quint32 done = 0;
    while (done < bytes) {
        const ssize_t n = ::pwrite(fd, in + done, bytes - done, offset + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            std::perror("write");
            return false;
        }
        done += quint32(n);
    }
    return true;
}

bool WriteDisk(const QString& path, quint64 sector, quint32 sectorSize, const void* data, quint32 bytes)
{
    const int fd = OpenDrive(path);
    if (fd < 0) {
        std::perror("open");
        return false;
    }
    const bool written = WriteSectors(fd, sector, sectorSize, data, bytes);
    ::close(fd);
    return written;
}
