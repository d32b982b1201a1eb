#include "platform/DestinationDevice.h"

#include "platform/RawDevice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

constexpr int kMaxStackDepth = 8;   // dm over md over partitions is about three

QString SysfsDir(dev_t dev)
{
    return QFileInfo(QStringLiteral("/sys/dev/block/%1:%2").arg(major(dev)).arg(minor(dev))).canonicalFilePath();
}

dev_t DevOfSysfs(const QString& dir)
{
    QFile f(dir + QStringLiteral("/dev"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> mm = f.readAll().trimmed().split(':');
    return mm.size() == 2 ? makedev(mm[0].toUInt(), mm[1].toUInt()) : 0;
}

// The disk a partition belongs to, or the device itself.
dev_t WholeDisk(dev_t dev)
{
    const QString dir = SysfsDir(dev);
    if (dir.isEmpty() || !QFile::exists(dir + QStringLiteral("/partition")))
        return dev;
    const dev_t parent = DevOfSysfs(QFileInfo(dir).path());
    return parent ? parent : dev;
}

// The device, its whole disk and every device it is built on, recursively.
void AddStack(dev_t dev, QSet<dev_t>* stack, int depth)
{
    if (!dev || depth > kMaxStackDepth || stack->contains(dev))
        return;
    stack->insert(dev);
    AddStack(WholeDisk(dev), stack, depth + 1);
    const QString dir = SysfsDir(dev);
    if (dir.isEmpty())
        return;
    const QStringList slaves = QDir(dir + QStringLiteral("/slaves")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& s : slaves)
        AddStack(DevOfSysfs(dir + QStringLiteral("/slaves/") + s), stack, depth + 1);
}

// The block device under a folder: its file system's device number, or, for
// file systems that number themselves (major 0), the mount source's; 0 for a
// file system on no block device. False when the folder cannot be looked at.
bool FolderDevice(const QString& folder, dev_t* dev)
{
    *dev = 0;
    struct stat st {};
    if (folder.isEmpty() || ::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return false;
    if (major(st.st_dev) != 0) {
        *dev = st.st_dev;
        return true;
    }
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray key = QByteArray::number(major(st.st_dev)) + ':' + QByteArray::number(minor(st.st_dev));
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        const int dash = parts.indexOf("-");
        if (parts.size() > 2 && parts[2] == key && dash > 0 && dash + 2 < parts.size()) {
            struct stat src {};
            if (::stat(parts[dash + 2].constData(), &src) == 0 && S_ISBLK(src.st_mode)) {
                *dev = src.st_rdev;
                break;
            }
        }
    }
    return true;
}

// The block device a source is: 0 for an image file. False when the source
// cannot be opened or is neither.
bool SourceDevice(const QString& sourcePath, dev_t* dev)
{
    *dev = 0;
    if (sourcePath.isEmpty())
        return false;
    const int fd = OpenRawDevice(sourcePath);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0 && (S_ISBLK(st.st_mode) || S_ISREG(st.st_mode));
    ::close(fd);
    if (known && S_ISBLK(st.st_mode))
        *dev = st.st_rdev;
    return known;
}

} // namespace

DestinationPlace PlaceOfDestination(const QString& sourcePath, const QString& destination)
{
    dev_t source = 0;
    dev_t dest = 0;
    if (!SourceDevice(sourcePath, &source) || !FolderDevice(destination, &dest))
        return DestinationPlace::Unknown;
    if (!source || !dest)
        return DestinationPlace::Elsewhere;
    QSet<dev_t> below;
    AddStack(dest, &below, 0);
    if (below.contains(source))
        return DestinationPlace::OnSource;
    return WholeDisk(source) == WholeDisk(dest) ? DestinationPlace::SameDrive : DestinationPlace::Elsewhere;
}

qint64 FreeBytesAt(const QString& folder)
{
    struct statvfs vfs {};
    if (::statvfs(QFile::encodeName(folder).constData(), &vfs) != 0)
        return -1;
    return qint64(vfs.f_bavail) * qint64(vfs.f_frsize);
}
