#include "platform/LinuxNestPlatform.h"

#include "platform/MountInfo.h"
#include "platform/ToolRunner.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace {

const char kHfsUtil[] = "/System/Library/Filesystems/hfs.fs/Contents/Resources/hfs.util";
const char kMountHfs[] = "/sbin/mount_hfs";
const char kEfiVars[] = "/sys/firmware/efi/efivars";
// The vendor GUID under which the firmware keeps the options the tool reads.
const char kOptionsGuid[] = "7c436110-ab2a-4bbb-a880-fe41995c9f82";
// Loop devices nest only a few deep; a longer chain is a loop in the facts.
constexpr int kMaxChain = 8;

// The system's tools are named by their macOS paths; here each is found by its last name.
ToolStatus RunHfsTool(const char* path, const QStringList& args)
{
    const ToolResult r = RunTool(QFileInfo(QLatin1String(path)).fileName(), args);
    return {r.started && !r.timedOut ? r.exitCode : -1, r.error};
}

QByteArray FileBytes(const QString& path, bool* ok)
{
    QFile f(path);
    *ok = f.open(QIODevice::ReadOnly);
    return *ok ? f.readAll() : QByteArray();
}

QString SystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

LinuxNestPlatform::LinuxNestPlatform(const QString& root)
    : m_root(root)
{
    openlog("nestmount", LOG_PID, LOG_USER);
}

QString LinuxNestPlatform::Under(const QString& path) const
{
    if (m_root == QLatin1String("/"))
        return path;
    return m_root + (path.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + path;
}

QString LinuxNestPlatform::LoopBackingFile(const QString& devNumber) const
{
    bool ok = false;
    QByteArray text = FileBytes(Under(QStringLiteral("/sys/dev/block/%1/loop/backing_file").arg(devNumber)), &ok);
    if (text.endsWith('\n'))
        text.chop(1);
    return QString::fromUtf8(text);
}

QString LinuxNestPlatform::DeviceName(const QString& devNumber) const
{
    bool ok = false;
    const QByteArray uevent = FileBytes(Under(QStringLiteral("/sys/dev/block/%1/uevent").arg(devNumber)), &ok);
    for (const QByteArray& line : uevent.split('\n'))
        if (line.startsWith("DEVNAME="))
            return QString::fromUtf8(line.mid(8));
    return QString();
}

bool LinuxNestPlatform::ImageSourceRecords(QList<ImageSourceRecord>* records)
{
    const QList<MountEntry> mounts = ReadMountInfo(Under(QStringLiteral("/proc/self/mountinfo")));
    if (mounts.isEmpty())
        return false;
    QString dev = DevNumberMountedAt(mounts, QStringLiteral("/"));
    QSet<QString> seen{dev};
    QStringList chain;   // the innermost enclosing device first
    for (int depth = 0; depth < kMaxChain; ++depth) {
        const QString backing = LoopBackingFile(dev);
        if (backing.isEmpty())
            break;
        const QString holder = DevNumberHolding(mounts, backing);
        if (holder.isEmpty() || seen.contains(holder))
            return false;
        seen.insert(holder);
        chain << DeviceName(holder);
        dev = holder;
    }
    records->clear();
    for (int i = 0; i < chain.size(); ++i)
        records->append({quint32(chain.size() - 1 - i), chain[i]});
    return true;
}

bool LinuxNestPlatform::FirmwareOptionsAvailable()
{
    return QFileInfo(Under(QLatin1String(kEfiVars))).isDir();
}

std::optional<QByteArray> LinuxNestPlatform::FirmwareOption(const QString& name)
{
    bool ok = false;
    const QByteArray bytes = FileBytes(
        Under(QStringLiteral("%1/%2-%3").arg(QLatin1String(kEfiVars), name, QLatin1String(kOptionsGuid))), &ok);
    // Four attribute bytes come before the value.
    if (!ok || bytes.size() < 4)
        return std::nullopt;
    return bytes.mid(4);
}

std::optional<QString> LinuxNestPlatform::VolumeUUID(const QString& device)
{
    const ToolResult r = RunTool(QFileInfo(QLatin1String(kHfsUtil)).fileName(), {QStringLiteral("-k"), device});
    if (!r.started)
        return std::nullopt;
    return QString::fromUtf8(r.out);
}

VolumePathResult LinuxNestPlatform::VolumePath(const QString& device, QString* path)
{
    const QString devFile = Under(QStringLiteral("/sys/class/block/%1/dev").arg(device));
    if (device.isEmpty() || device.contains(QLatin1Char('/')) || !QFileInfo::exists(devFile))
        return VolumePathResult::NoDisk;
    bool ok = false;
    const QString devNumber = QString::fromUtf8(FileBytes(devFile, &ok)).trimmed();
    const QList<MountEntry> mounts = ReadMountInfo(Under(QStringLiteral("/proc/self/mountinfo")));
    if (devNumber.isEmpty() || mounts.isEmpty())
        return VolumePathResult::NoDescription;
    *path = MountPointOf(mounts, devNumber);
    return path->isEmpty() ? VolumePathResult::NotMounted : VolumePathResult::Found;
}

ToolStatus LinuxNestPlatform::Mount(quint32, const QString& devicePath, const QString& mountPoint)
{
    return RunHfsTool(kMountHfs, {QStringLiteral("-o"), QStringLiteral("rdonly"), devicePath, Under(mountPoint)});
}

ToolStatus LinuxNestPlatform::RemountReadWrite(const QString& devicePath, const QString& mountPoint)
{
    return RunHfsTool(kMountHfs, {QStringLiteral("-o"), QStringLiteral("rw"), QStringLiteral("-o"),
                                  QStringLiteral("update"), devicePath, Under(mountPoint)});
}

void LinuxNestPlatform::Log(const QString& line)
{
    syslog(LOG_NOTICE, "%s", line.toUtf8().constData());
}

FolderResult LinuxNestPlatform::MakeFolder(const QString& path, QString* error)
{
    if (::mkdir(QFile::encodeName(Under(path)).constData(), 0755) == 0)
        return FolderResult::Made;
    const bool exists = errno == EEXIST;
    *error = SystemError();
    return exists ? FolderResult::Exists : FolderResult::Failed;
}

bool LinuxNestPlatform::RemoveFolder(const QString& path)
{
    return ::rmdir(QFile::encodeName(Under(path)).constData()) == 0;
}

QString LinuxNestPlatform::MakeLink(const QString& target, const QString& link)
{
    if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(Under(link)).constData()) == 0)
        return QString();
    return SystemError();
}

bool LinuxNestPlatform::Exists(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(Under(path)).constData(), &st) == 0;
}
