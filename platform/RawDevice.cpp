#include "platform/RawDevice.h"

#include "platform/BlockDevices.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The Linux node of a program device name, any other path as it is; empty when
// the name names no medium now.
QString NativePath(const QString& path)
{
    if (path.isEmpty() || !IsDeviceName(path))
        return path;
    BlockMedium medium;
    return FindMedium(path, &medium) ? medium.node : QString();
}

} // namespace

int OpenRawDevice(const QString& path, bool writable)
{
    const QString native = NativePath(path);
    if (native.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    return ::open(native.toUtf8().constData(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
}

int OpenRawDeviceUncached(const QString& path, bool* direct)
{
    const QString native = NativePath(path);
    if (native.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    const QByteArray name = native.toUtf8();
    int fd = ::open(name.constData(), O_RDONLY | O_DIRECT | O_CLOEXEC);
    *direct = fd >= 0;
    if (fd >= 0 || errno != EINVAL)
        return fd;
    fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    ::fsync(fd);
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISBLK(st.st_mode))
        ::ioctl(fd, BLKFLSBUF, 0);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    return fd;
}

bool IsReadOnlyMedium(const QString& path)
{
    const QString native = NativePath(path);
    if (native.isEmpty())
        return false;
    const QByteArray name = native.toUtf8();
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    int readOnly = 0;
    const bool block = ::fstat(fd, &st) == 0 && S_ISBLK(st.st_mode);
    const bool blockReadOnly = block && ::ioctl(fd, BLKROGET, &readOnly) == 0 && readOnly != 0;
    ::close(fd);
    if (block)
        return blockReadOnly;
    const int w = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
    if (w >= 0) {
        ::close(w);
        return false;
    }
    return errno == EROFS || errno == EACCES || errno == EPERM;
}

bool QueryBlockSize(const QString& path, quint32* blockSize, QString* error)
{
    // The kernel says it in sysfs, which needs no right to open the device: a
    // disk this user may not open (the system's own disk) is no failure here.
    BlockMedium medium;
    if (IsDeviceName(path) && FindMedium(path, &medium) && medium.blockSizeKnown) {
        *blockSize = medium.logicalBlockSize;
        return true;
    }
    const int fd = OpenRawDevice(path);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    int size = 0;
    const bool ok = ::ioctl(fd, BLKSSZGET, &size) == 0 && size > 0;
    if (!ok)
        *error = QString::fromLocal8Bit(std::strerror(errno ? errno : EINVAL));
    ::close(fd);
    if (ok)
        *blockSize = static_cast<quint32>(size);
    return ok;
}

MediaRefusal MediaRefuseReading()
{
    MediaRefusal refusal;
    refusal.forRights = true;
    for (const BlockMedium& m : ListWholeMedia()) {
        const int fd = OpenRawDevice(m.node);
        if (fd >= 0) {
            ::close(fd);
            return MediaRefusal();
        }
        if (refusal.node.isEmpty()) {
            refusal.node = m.node;
            refusal.error = errno;
        }
        refusal.forRights = refusal.forRights && (errno == EACCES || errno == EPERM);
    }
    if (refusal.node.isEmpty())
        return MediaRefusal();
    return refusal;
}
