#include "common/SourceIdentity.h"

#include "platform/BlockDevices.h"
#include "platform/DriveNames.h"
#include "platform/RawDevice.h"
#include "platform/tools/BlkidFacts.h"

#include <QCoreApplication>
#include <QCryptographicHash>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr char kMagic[4] = {'S', 'V', 'I', 'D'};
constexpr quint8 kMarkSerial = 1;
constexpr quint8 kMarkSectorHash = 2;
// A volume without a serial is known by its first bytes and its name: past the
// boot blocks (often zero, or the same on many volumes) to an HFS volume header
// or a GUID partition table's header. Volumes made by one tool in one second
// can differ in their name alone.
constexpr quint64 kMarkBytes = 4096;

const StoredSourceIdentity& IdentityOf(const Drive& drive)
{
    return *reinterpret_cast<const StoredSourceIdentity*>(drive.SourceIdentity);
}

QByteArray FirstSectorsHash(const QString& devicePath, quint64 start, quint64 bytes, const QString& label)
{
    const int fd = OpenRawDevice(devicePath);
    if (fd < 0)
        return QByteArray();
    QByteArray head(int(std::min<quint64>(kMarkBytes, bytes)), '\0');
    const ssize_t n = head.isEmpty() ? 0 : ::pread(fd, head.data(), size_t(head.size()), off_t(start));
    ::close(fd);
    if (n < 512 && n != head.size())
        return QByteArray();
    head.truncate(int(n));
    return QCryptographicHash::hash(head + label.toUtf8(), QCryptographicHash::Sha1);
}

QString DiskName(const QString& devicePath)
{
    QString name = devicePath;
    for (const char* prefix : {"/dev/r", "/dev/"})
        if (name.startsWith(QLatin1String(prefix)) && SliceOfName(name) >= 0)
            return name.mid(int(std::strlen(prefix)));
    return name;
}

bool SameMark(const StoredSourceIdentity& a, const StoredSourceIdentity& b)
{
    return a.markKind == b.markKind && a.markBytes == b.markBytes && std::memcmp(a.mark, b.mark, a.markBytes) == 0
        && std::memcmp(a.fileSystem, b.fileSystem, sizeof a.fileSystem) == 0;
}

bool SameMedium(const StoredSourceIdentity& a, const StoredSourceIdentity& b)
{
    return std::memcmp(a.mediumHash, b.mediumHash, sizeof a.mediumHash) == 0;
}

bool SameDevice(const StoredSourceIdentity& a, const StoredSourceIdentity& b)
{
    return a.deviceMajor == b.deviceMajor && a.deviceMinor == b.deviceMinor;
}

QString DevicePathOf(const Drive& drive)
{
    return GetUtf16Field(drive.DevicePath, sizeof drive.DevicePath, drive.dwDevicePathBytes);
}

} // namespace

bool ReadSourceIdentity(const QString& devicePath, quint64 start, quint64 bytes, StoredSourceIdentity* id)
{
    std::memset(id, 0, sizeof *id);
    BlockMedium medium;
    // The range may come from a scan file: it must lie on the medium, without wrapping.
    if (start > quint64(INT64_MAX) || bytes > quint64(INT64_MAX) - start || !FindMedium(devicePath, &medium)
        || quint64(medium.sizeBytes) < start + bytes)
        return false;
    std::memcpy(id->magic, kMagic, sizeof kMagic);
    id->version = 1;
    const QStringList numbers = medium.devNumber.split(QLatin1Char(':'));
    id->deviceMajor = numbers.value(0).toUInt();
    id->deviceMinor = numbers.value(1).toUInt();
    id->strongMedium = IsStrongIdentity(medium.identity) ? 1 : 0;
    const QByteArray medHash = QCryptographicHash::hash(medium.identity.toUtf8(), QCryptographicHash::Sha1);
    std::memcpy(id->mediumHash, medHash.constData(), sizeof id->mediumHash);
    id->volumeStart = start;
    id->volumeBytes = bytes;
    FileSystemFacts fs;
    ProbeFileSystem(devicePath, &fs, qint64(start), qint64(bytes));
    const QByteArray type = fs.type.toLatin1().left(sizeof id->fileSystem);
    std::memcpy(id->fileSystem, type.constData(), size_t(type.size()));
    QByteArray mark = fs.uuid.toLatin1();
    id->markKind = kMarkSerial;
    if (mark.isEmpty()) {
        mark = FirstSectorsHash(devicePath, start, bytes, fs.label);
        id->markKind = kMarkSectorHash;
        if (mark.isEmpty())
            return false;
    }
    mark = mark.left(sizeof id->mark);
    id->markBytes = quint8(mark.size());
    std::memcpy(id->mark, mark.constData(), size_t(mark.size()));
    return true;
}

bool VolumeRangeOf(const Drive& drive, quint64* start, quint64* bytes)
{
    if (!IsDeviceName(DevicePathOf(drive)))
        return false;
    if (drive.dwParentId != 0) {
        const quint32 size = drive.dwSectorSize;
        const quint32 sector = size >= 512 && size <= 8192 && (size & (size - 1)) == 0 ? size : 512;
        *start = drive.llStartSector * sector;
        *bytes = drive.llSectorCount * sector;
        return true;
    }
    if (drive.dwKind != 1)
        return false;
    *start = 0;
    *bytes = drive.llTotalBytes;
    return true;
}

bool HasSourceIdentity(const Drive& drive)
{
    return std::memcmp(IdentityOf(drive).magic, kMagic, sizeof kMagic) == 0;
}

void StampSourceIdentity(Drive* drive)
{
    std::memset(drive->SourceIdentity, 0, sizeof drive->SourceIdentity);
    quint64 start = 0, bytes = 0;
    StoredSourceIdentity id;
    if (VolumeRangeOf(*drive, &start, &bytes) && ReadSourceIdentity(DevicePathOf(*drive), start, bytes, &id))
        std::memcpy(drive->SourceIdentity, &id, sizeof id);
}

QString SourceDiskName(const Drive& drive)
{
    return DiskName(DevicePathOf(drive));
}

QString SourceMovedText(const Drive& drive)
{
    return QCoreApplication::translate("SourceIdentity",
                                       "The disk this scan was made of is no longer at %1 (a disk was added or "
                                       "removed). Connect it again or scan again.")
        .arg(SourceDiskName(drive));
}

bool CheckSourceIdentity(const Drive& drive)
{
    if (!HasSourceIdentity(drive))
        return true;
    const StoredSourceIdentity& was = IdentityOf(drive);
    StoredSourceIdentity now;
    // A medium known by serial or backing file may come back on another
    // device number; one known only by model and size must stay on its device.
    return ReadSourceIdentity(DevicePathOf(drive), was.volumeStart, was.volumeBytes, &now) && SameMedium(was, now)
        && (was.strongMedium || SameDevice(was, now)) && SameMark(was, now);
}

QString FindSourceByIdentity(const Drive& drive)
{
    if (!HasSourceIdentity(drive))
        return QString();
    const StoredSourceIdentity& was = IdentityOf(drive);
    const bool slice = SliceOfName(DevicePathOf(drive)) > 0;
    QStringList sameMedium, others;
    for (const BlockMedium& whole : ListWholeMedia()) {
        QList<BlockMedium> candidates{whole};
        if (slice)
            candidates = ListPartitions(whole);
        for (const BlockMedium& m : candidates) {
            const QString path = QStringLiteral("/dev/r") + m.bsdName;
            StoredSourceIdentity now;
            if (!ReadSourceIdentity(path, was.volumeStart, was.volumeBytes, &now) || !SameMark(was, now))
                continue;
            (SameMedium(was, now) ? sameMedium : others).append(path);
        }
    }
    return !sameMedium.isEmpty() ? sameMedium.first() : others.value(0);
}
