#include "repair/engine/RepairSectorIO.h"

#include "platform/RawDevice.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Direct reads go in pieces of this size and alignment, a multiple of every
// logical block size a device has.
constexpr quint32 kDirectAlign = 4096;
constexpr quint32 kDirectPiece = 1u << 20;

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

UncachedReader::UncachedReader(const QString& path)
{
    m_fd = OpenRawDeviceUncached(path, &m_bDirect);
    void* p = nullptr;
    if (m_fd >= 0 && ::posix_memalign(&p, kDirectAlign, kDirectPiece) == 0)
        m_pBuffer = static_cast<char*>(p);
}

UncachedReader::~UncachedReader()
{
    std::free(m_pBuffer);
    if (m_fd >= 0)
        ::close(m_fd);
}

bool UncachedReader::Read(quint64 byte, char* out, quint32 bytes)
{
    if (m_fd < 0 || !m_pBuffer)
        return false;
    if (!m_bDirect)
        return ReadSectors(m_fd, byte, 1, out, bytes) == qint64(bytes);
    quint32 done = 0;
    while (done < bytes) {
        const quint64 at = byte + done;
        const quint64 aligned = at / kDirectAlign * kDirectAlign;
        const quint32 skip = quint32(at - aligned);
        const quint32 want = qMin<quint32>(kDirectPiece, (skip + (bytes - done) + kDirectAlign - 1) / kDirectAlign
                                                             * kDirectAlign);
        const qint64 n = ReadSectors(m_fd, aligned, 1, m_pBuffer, want);
        if (n <= qint64(skip))
            return false;
        const quint32 take = qMin<quint32>(quint32(n) - skip, bytes - done);
        std::memcpy(out + done, m_pBuffer + skip, take);
        done += take;
        if (quint32(n) < want && done < bytes)
            return false;
    }
    return true;
}
