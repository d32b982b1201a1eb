#include "platform/RawDevice.h"

#include "platform/BlockDevices.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

int OpenRawDevice(const QString& path, bool writable)
{
    if (path.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    QString native = path;
    if (IsDeviceName(path)) {
        BlockMedium medium;
        if (!FindMedium(path, &medium)) {
            errno = ENOENT;
            return -1;
        }
        native = medium.node;
    }
    return ::open(native.toUtf8().constData(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
}

bool QueryBlockSize(const QString& path, quint32* blockSize, QString* error)
{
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
