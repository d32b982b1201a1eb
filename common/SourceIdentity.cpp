#include "common/SourceIdentity.h"

#include "common/DeviceNodeText.h"
#include "common/HfsHeaders.h"
#include "platform/BlockDevices.h"
#include "platform/DriveNames.h"
#include "platform/RawDevice.h"
#include "platform/tools/BlkidFacts.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QRegularExpression>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr char kMagic[4] = {'S', 'V', 'I', 'D'};
constexpr quint8 kMarkUnreadable = 0;
constexpr quint8 kMarkSerial = 1;
constexpr quint8 kMarkSectorHash = 2;
constexpr quint8 kMarkHfsPlusHeader = 3;
// Records of kind 2 hash their first bytes and name: past the boot blocks to
// an HFS volume header or a GUID partition table's header.
constexpr quint64 kMarkBytes = 4096;
constexpr quint64 kHfsHeaderOffset = 1024;

enum class MarkRead { Read, Unreadable, OffMedium };

const StoredSourceIdentity& IdentityOf(const StoredDrive& drive)
{
    return *reinterpret_cast<const StoredSourceIdentity*>(drive.SourceIdentity);
}

// Bytes of the volume; empty when the read failed.
QByteArray ReadVolumeBytes(const QString& devicePath, quint64 offset, quint64 bytes)
{
    const int fd = OpenRawDevice(devicePath);
    if (fd < 0)
        return QByteArray();
    QByteArray data(int(bytes), '\0');
    const ssize_t n = data.isEmpty() ? 0 : ::pread(fd, data.data(), size_t(data.size()), off_t(offset));
    ::close(fd);
    if (n < 0)
        return QByteArray();
    data.truncate(int(n));
    return data;
}

QByteArray FirstSectorsHash(const QString& devicePath, quint64 start, quint64 bytes, const QString& label)
{
    const QByteArray head = ReadVolumeBytes(devicePath, start, std::min<quint64>(kMarkBytes, bytes));
    if (head.size() < 512 && quint64(head.size()) != std::min<quint64>(kMarkBytes, bytes))
        return QByteArray();
    return QCryptographicHash::hash(head + label.toUtf8(), QCryptographicHash::Sha1);
}

// The header fields no mount or write changes, and the name; "-" for a volume
// without an HFS Plus header there, empty when it cannot be read.
QByteArray HfsPlusHeaderMark(const QString& devicePath, quint64 start, quint64 bytes, const QString& label)
{
    if (bytes < kHfsHeaderOffset + sizeof(HFSPlusVolumeHeader))
        return QByteArrayLiteral("-");
    const QByteArray raw = ReadVolumeBytes(devicePath, start + kHfsHeaderOffset, sizeof(HFSPlusVolumeHeader));
    if (raw.size() != int(sizeof(HFSPlusVolumeHeader)))
        return QByteArray();
    HFSPlusVolumeHeader vh;
    std::memcpy(&vh, raw.constData(), sizeof vh);
    if (!raw.startsWith("H+") && !raw.startsWith("HX"))
        return QByteArrayLiteral("-");
    ConvertVib(&vh);
    QByteArray fields;
    for (const quint32 v : {vh.createDate, vh.blockSize, vh.totalBlocks})
        fields.append(reinterpret_cast<const char*>(&v), sizeof v);
    fields.append(reinterpret_cast<const char*>(&vh.finderInfo[6]), 2 * sizeof vh.finderInfo[6]);
    return QCryptographicHash::hash(fields + label.toUtf8(), QCryptographicHash::Sha1);
}

// The volume's mark of `kind`, or of the kind the volume has when kind is the
// unreadable one. A read error leaves it unread.
MarkRead ReadMark(const QString& devicePath, quint64 start, quint64 bytes, quint8 kind, StoredSourceIdentity* id)
{
    FileSystemFacts fs;
    ProbeFileSystem(devicePath, &fs, qint64(start), qint64(bytes));
    if (fs.readError || (fs.type.isEmpty() && ReadVolumeBytes(devicePath, start, std::min<quint64>(kMarkBytes, bytes)).isEmpty()))
        return MarkRead::Unreadable;
    const QByteArray type = fs.type.toLatin1().left(sizeof id->fileSystem);
    std::memcpy(id->fileSystem, type.constData(), size_t(type.size()));
    if (kind == kMarkUnreadable)
        kind = !fs.uuid.isEmpty() ? kMarkSerial : fs.type == QLatin1String("hfsplus") ? kMarkHfsPlusHeader : kMarkSectorHash;
    QByteArray mark;
    if (kind == kMarkSerial)
        mark = fs.uuid.isEmpty() ? QByteArrayLiteral("-") : fs.uuid.toLatin1();
    else if (kind == kMarkHfsPlusHeader)
        mark = HfsPlusHeaderMark(devicePath, start, bytes, fs.label);
    else
        mark = FirstSectorsHash(devicePath, start, bytes, fs.label);
    if (mark.isEmpty())
        return MarkRead::Unreadable;
    mark = mark.left(sizeof id->mark);
    id->markKind = kind;
    id->markBytes = quint8(mark.size());
    std::memcpy(id->mark, mark.constData(), size_t(mark.size()));
    return MarkRead::Read;
}

// The medium at devicePath now and the volume's mark at that place; false when
// there is no such medium. A range that runs past the medium's end is cut to
// it when stamping (a cut image) and is off the medium when checking.
bool ReadIdentity(const QString& devicePath, quint64 start, quint64 bytes, quint8 kind, StoredSourceIdentity* id,
                  MarkRead* mark)
{
    std::memset(id, 0, sizeof *id);
    BlockMedium medium;
    if (!FindMedium(devicePath, &medium))
        return false;
    std::memcpy(id->magic, kMagic, sizeof kMagic);
    id->version = 1;
    const QStringList numbers = medium.devNumber.split(QLatin1Char(':'));
    id->deviceMajor = numbers.value(0).toUInt();
    id->deviceMinor = numbers.value(1).toUInt();
    id->strongMedium = IsStrongIdentity(medium.identity) ? 1 : 0;
    const QByteArray medHash = QCryptographicHash::hash(medium.identity.toUtf8(), QCryptographicHash::Sha1);
    std::memcpy(id->mediumHash, medHash.constData(), sizeof id->mediumHash);
    const QByteArray sysName = medium.sysName.toLatin1().left(sizeof id->systemName - 1);
    std::memcpy(id->systemName, sysName.constData(), size_t(sysName.size()));
    // The range may come from a scan file: it must lie on the medium, without wrapping.
    const quint64 size = quint64(std::max<qint64>(medium.sizeBytes, 0));
    if (kind == kMarkUnreadable && start < size && bytes > size - start)
        bytes = size - start;
    id->volumeStart = start;
    id->volumeBytes = bytes;
    *mark = start > quint64(INT64_MAX) || bytes > quint64(INT64_MAX) - start || start + bytes > size
        ? MarkRead::OffMedium
        : ReadMark(devicePath, start, bytes, kind, id);
    return true;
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

// What was noted against what a device holds now.
SourceState Compare(const StoredSourceIdentity& was, const StoredSourceIdentity& now, MarkRead mark)
{
    const bool medium = SameMedium(was, now);
    const bool markKnown = mark != MarkRead::Unreadable && was.markKind != kMarkUnreadable;
    if (markKnown && (mark == MarkRead::OffMedium || !SameMark(was, now)))
        return medium ? SourceState::Replaced : SourceState::OtherMedium;
    if (!medium)
        return SourceState::OtherMedium;
    // A medium known by model and size alone, its mark unread: its device decides.
    return was.strongMedium || markKnown || SameDevice(was, now) ? SourceState::Same : SourceState::OtherMedium;
}

QString DevicePathOf(const StoredDrive& drive)
{
    return GetUtf16Field(drive.DevicePath, sizeof drive.DevicePath, drive.dwDevicePathBytes);
}

// The system's node the noted device had (/dev/loop3), empty in older records.
QString NotedNode(const StoredSourceIdentity& id)
{
    if (id.systemName[0] == 0)
        return QString();
    return QStringLiteral("/dev/") + QString::fromLatin1(id.systemName, int(qstrnlen(id.systemName, sizeof id.systemName)));
}

// Whether another medium is at the node the noted device had, its disk name
// gone with the noted medium: a loop device reused for another file, a disk
// swapped at the same port. A noted partition counts its disk's node too.
bool OtherMediumAtNotedNode(const StoredSourceIdentity& id)
{
    const QString node = NotedNode(id);
    if (node.isEmpty())
        return false;
    // sda1 of sda, loop3p1 of loop3 (a name ending in a digit takes a "p").
    static const QRegularExpression afterLetter(QStringLiteral("^\\d+$"));
    static const QRegularExpression afterDigit(QStringLiteral("^p\\d+$"));
    for (const BlockMedium& whole : ListWholeMedia()) {
        const QString rest = node.startsWith(whole.node) ? node.mid(whole.node.size()) : QStringLiteral("-");
        if (!rest.isEmpty() && !(whole.node.back().isDigit() ? afterDigit : afterLetter).match(rest).hasMatch())
            continue;
        const QByteArray medium = QCryptographicHash::hash(whole.identity.toUtf8(), QCryptographicHash::Sha1);
        return std::memcmp(medium.constData(), id.mediumHash, sizeof id.mediumHash) != 0;
    }
    return false;
}

// No medium answers to the record's name: another at its old place, or none.
SourceState NameGoneState(const StoredSourceIdentity& was)
{
    return OtherMediumAtNotedNode(was) ? SourceState::OtherMedium : SourceState::Gone;
}

} // namespace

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

bool HasSourceIdentity(const StoredDrive& drive)
{
    return std::memcmp(IdentityOf(drive).magic, kMagic, sizeof kMagic) == 0;
}

QByteArray SourceIdentityAt(const QString& devicePath, quint64 start, quint64 bytes)
{
    StoredSourceIdentity id;
    MarkRead mark;
    if (!ReadIdentity(devicePath, start, bytes, kMarkUnreadable, &id, &mark))
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(&id), sizeof id);
}

void StampSourceIdentity(Drive* drive, bool keepMark)
{
    const StoredSourceIdentity was = IdentityOf(*drive);
    const bool hadMark = HasSourceIdentity(*drive) && was.markKind != kMarkUnreadable;
    std::memset(drive->SourceIdentity, 0, sizeof drive->SourceIdentity);
    quint64 start = 0, bytes = 0;
    if (!VolumeRangeOf(*drive, &start, &bytes))
        return;
    const QByteArray id = SourceIdentityAt(DevicePathOf(*drive), start, bytes);
    if (id.size() != int(sizeof(StoredSourceIdentity)))
        return;
    std::memcpy(drive->SourceIdentity, id.constData(), sizeof drive->SourceIdentity);
    auto* now = reinterpret_cast<StoredSourceIdentity*>(drive->SourceIdentity);
    if (keepMark && hadMark && now->markKind == kMarkUnreadable) {
        now->markKind = was.markKind;
        now->markBytes = was.markBytes;
        std::memcpy(now->mark, was.mark, sizeof now->mark);
        std::memcpy(now->fileSystem, was.fileSystem, sizeof now->fileSystem);
    }
}

SourceState CheckSourceState(const Drive& drive)
{
    if (!HasSourceIdentity(drive))
        return SourceState::Same;
    const StoredSourceIdentity& was = IdentityOf(drive);
    StoredSourceIdentity now;
    MarkRead mark;
    if (!ReadIdentity(DevicePathOf(drive), was.volumeStart, was.volumeBytes, was.markKind, &now, &mark))
        return NameGoneState(was);
    return Compare(was, now, mark);
}

SourceState CheckSourceMedium(const Drive& drive)
{
    BlockMedium medium;
    if (!HasSourceIdentity(drive) || FindMedium(DevicePathOf(drive), &medium))
        return SourceState::Same;
    return NameGoneState(IdentityOf(drive));
}

bool CheckSourceIdentity(const Drive& drive)
{
    return CheckSourceState(drive) == SourceState::Same;
}

QString SourceDiskName(const StoredDrive& drive)
{
    return DiskName(DevicePathOf(drive));
}

QString SourcePlaceName(const StoredDrive& drive)
{
    BlockMedium medium;
    if (FindMedium(DevicePathOf(drive), &medium))
        return medium.node;
    if (HasSourceIdentity(drive) && !NotedNode(IdentityOf(drive)).isEmpty())
        return NotedNode(IdentityOf(drive));
    return WithSystemDeviceNames(SourceDiskName(drive));
}

QString SourceMovedText(const Drive& drive, SourceState state)
{
    const char* text = nullptr;
    switch (state) {
    case SourceState::Gone:
        text = "The disk this scan was made of is no longer attached (nothing is at %1). Connect it again or "
               "scan again.";
        break;
    case SourceState::OtherMedium:
        text = "Another disk is at %1 now, not the one this scan was made of. Connect that disk again or scan "
               "again.";
        break;
    case SourceState::Replaced:
        text = "The volume at %1 is not the one this scan was made of: it was replaced or rewritten. Scan again.";
        break;
    case SourceState::Same:
        return QString();
    }
    return QCoreApplication::translate("SourceIdentity", text).arg(SourcePlaceName(drive));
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
            MarkRead mark;
            if (!ReadIdentity(path, was.volumeStart, was.volumeBytes, was.markKind, &now, &mark))
                continue;
            // A volume copied to another medium is known by its mark alone.
            // A disk's slices share its medium: unread marks tell them apart by slice.
            if (Compare(was, now, mark) == SourceState::Same
                && (mark == MarkRead::Read || !slice || m.slice == SliceOfName(DevicePathOf(drive))))
                sameMedium.append(path);
            else if (mark == MarkRead::Read && was.markKind != kMarkUnreadable && SameMark(was, now))
                others.append(path);
        }
    }
    return !sameMedium.isEmpty() ? sameMedium.first() : others.value(0);
}
