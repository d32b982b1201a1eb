#include "platform/tools/StandIn.h"

#include "common/HfsHeaders.h"
#include "platform/RawDevice.h"

#include <QFile>
#include <QtEndian>

#include <cstring>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

constexpr qint64 kHeaderOffset = 1024;
constexpr quint32 kUnmountedBit = 1u << 8;
constexpr quint32 kInconsistentBit = 1u << 11;
constexpr quint32 kJournaledBit = 1u << 13;

bool KernelHasHfsPlus()
{
    QFile f(QStringLiteral("/proc/filesystems"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.split('\t').last().trimmed() == "hfsplus")
            return true;
    return false;
}

bool ReadAt(int fd, qint64 offset, void* buffer, size_t size)
{
    return ::pread(fd, buffer, size, offset) == ssize_t(size);
}

QString SystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

int MountReadOnly(const QString& special, const QString& node, ToolOutput* o)
{
    if (::mount(QFile::encodeName(special).constData(), QFile::encodeName(node).constData(), "hfsplus",
                MS_RDONLY, nullptr) == 0)
        return 0;
    o->err += QStringLiteral("mount_hfs: %1 on %2: %3\n").arg(special, node, SystemError());
    return 1;
}

// This system's driver does not replay a journal, so it never forces a
// journaled volume writable: the volume stays read-only.
int RemountWritable(const QString& special, const QString& node, ToolOutput* o)
{
    quint32 attributes = 0;
    if (!ReadHfsPlusAttributes(special, &attributes)) {
        o->err += QStringLiteral("mount_hfs: %1 holds no readable HFS+ volume header.\n").arg(special);
        return 1;
    }
    if (IsJournaled(attributes)) {
        o->err += QStringLiteral("mount_hfs: %1 is journaled and this system's HFS+ driver does not use "
                                 "the journal: it stays read-only.\n").arg(special);
        return 1;
    }
    const QByteArray nodePath = QFile::encodeName(node);
    if (::mount(QFile::encodeName(special).constData(), nodePath.constData(), "hfsplus", MS_REMOUNT, nullptr) != 0) {
        o->err += QStringLiteral("mount_hfs: %1 on %2: %3\n").arg(special, node, SystemError());
        return 1;
    }
    struct statvfs st;
    if (::statvfs(nodePath.constData(), &st) != 0 || (st.f_flag & ST_RDONLY)) {
        o->err += QStringLiteral("mount_hfs: the driver kept %1 read-only.\n").arg(node);
        return 1;
    }
    return 0;
}

} // namespace

bool ReadHfsPlusAttributes(const QString& special, quint32* attributes)
{
    const int fd = OpenRawDevice(special);
    if (fd < 0)
        return false;
    HFSPlusVolumeHeader vh{};
    HFSMasterDirectoryBlock mdb{};
    bool ok = ReadAt(fd, kHeaderOffset, &mdb, sizeof mdb);
    qint64 volumeStart = 0;
    if (ok && qFromBigEndian(mdb.drSigWord) == 0x4244 && qFromBigEndian(mdb.drEmbedSigWord) == 0x482B)
        volumeStart = qint64(qFromBigEndian(mdb.drAlBlSt)) * 512
                    + qint64(qFromBigEndian(mdb.drEmbedExtent.startBlock)) * qFromBigEndian(mdb.drAlBlkSiz);
    ok = ok && ReadAt(fd, volumeStart + kHeaderOffset, &vh, sizeof vh);
    ::close(fd);
    const quint16 signature = qFromBigEndian(vh.signature);
    if (!ok || (signature != 0x482B && signature != 0x4858))
        return false;
    *attributes = qFromBigEndian(vh.attributes);
    return true;
}

bool IsJournaled(quint32 attributes)
{
    return (attributes & kJournaledBit) != 0;
}

// "-q node": the quick check, from the header's flags alone. A journaled
// volume is clean unless marked inconsistent; another one also needs its
// unmounted-cleanly flag.
int FsckHfs(const QStringList& args, ToolOutput* o)
{
    if (args.size() != 2 || args[0] != QLatin1String("-q") || args[1].isEmpty())
        return Refuse(QStringLiteral("fsck_hfs"), args, o);
    quint32 attributes = 0;
    if (!ReadHfsPlusAttributes(args[1], &attributes)) {
        o->out += QStringLiteral("** QUICKCHECK ONLY; NO HFS SIGNATURE FOUND\n");
        return 8;
    }
    const bool clean = !(attributes & kInconsistentBit) && (IsJournaled(attributes) || (attributes & kUnmountedBit));
    o->out += clean ? QStringLiteral("** QUICKCHECK ONLY; FILESYSTEM CLEAN\n")
                    : QStringLiteral("** QUICKCHECK ONLY; FILESYSTEM DIRTY\n");
    return clean ? 0 : 3;
}

// "-k name": the volume UUID in the firmware's upper-case form, without a line end.
int HfsUtil(const QStringList& args, ToolOutput* o)
{
    if (args.size() != 2 || args[0] != QLatin1String("-k") || args[1].isEmpty() || args[1].contains(QLatin1Char('/'))
        || args[1] == QLatin1String(".") || args[1] == QLatin1String(".."))
        return Refuse(QStringLiteral("hfs.util"), args, o);
    FileSystemFacts facts;
    const QString node = QStringLiteral("/dev/") + args[1];
    if (!ProbeFileSystem(node, &facts) || facts.type != QLatin1String("hfsplus") || facts.uuid.isEmpty()) {
        o->err += QStringLiteral("hfs.util: %1 holds no HFS+ volume with a UUID.\n").arg(node);
        return 1;
    }
    o->out += facts.uuid.toUpper();
    return 0;
}

// Mounts read-only ("-o rdonly special node") or makes a mount writable
// ("-o rw -o update special node"), with the kernel's own HFS+ driver.
int MountHfs(const QStringList& args, ToolOutput* o)
{
    const QStringList readOnly{QStringLiteral("-o"), QStringLiteral("rdonly")};
    const QStringList update{QStringLiteral("-o"), QStringLiteral("rw"), QStringLiteral("-o"), QStringLiteral("update")};
    const bool mounting = args.size() == 4 && args.mid(0, 2) == readOnly;
    const bool remount = args.size() == 6 && args.mid(0, 4) == update;
    if (!mounting && !remount)
        return Refuse(QStringLiteral("mount_hfs"), args, o);
    if (!KernelHasHfsPlus()) {
        o->err += QStringLiteral("mount_hfs: HFS+ is not supported by this system's kernel.\n");
        return 1;
    }
    return mounting ? MountReadOnly(args[2], args[3], o) : RemountWritable(args[4], args[5], o);
}
