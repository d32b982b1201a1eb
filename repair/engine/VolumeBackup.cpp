/*
 * Copies byte ranges of a volume into a fresh folder and can later write them back, checking each
 * direction by reading again. MakeVolumeBackup saves the ranges and finishes with a text list of
 * name, offset and length; ReadBackupRanges parses that list, and both restoring and recognising a
 * volume depend on it. Beside the copies a mark file can be set before the volume is overwritten
 * and cleared afterwards, so a later scan of the backup root finds interrupted work. Smaller
 * helpers compute where the volume headers and the journal info block lie.
 */
#include "repair/engine/VolumeBackup.h"

#include "common/DeviceNodeText.h"
#include "common/SafeName.h"
#include "platform/DestinationDevice.h"
#include "repair/engine/RebuildGlobals.h"
#include "repair/engine/RepairSectorIO.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>
#include <QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Distance of the primary header from the volume's start and also of the alternate header from its
// end.
constexpr quint32 kHeaderOffset = 1024;
constexpr quint32 kSectorBytes = 512;
constexpr quint32 kChunkBytes = 1 << 20;
constexpr qint64 kBackupSpare = 1 << 20;   // the list of ranges and the folder itself
constexpr int kMaxBackupFolders = 100;     // same device, same second
constexpr quint32 kJournaledBit = 1u << 13;
// Caps both the range list and a mark file, so that an oversized file is turned down before
// readAll takes it into memory.
constexpr qint64 kMaxListBytes = 1 << 20;

QString InFolder(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name;
}

// A range's bytes past the page cache against its backup file.
bool SameAsBackup(UncachedReader& device, const BackupRange& r, const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || quint64(f.size()) != r.bytes)
        return false;
    // The buffer takes the size of what the file gave, so the last, shorter chunk is compared at
    // its own length. An empty read before r.bytes is reached counts as a difference, which also
    // keeps the loop from standing still.
    QByteArray onDevice;
    for (quint64 done = 0; done < r.bytes; done += quint32(onDevice.size())) {
        const QByteArray kept = f.read(kChunkBytes);
        onDevice.resize(kept.size());
        if (kept.isEmpty() || !device.Read(r.byte + done, onDevice.data(), quint32(onDevice.size())) || onDevice != kept)
            return false;
    }
    return true;
}

// Copies a range into a new file, then reads the file back: equal bytes or false.
bool CopyOut(const DeviceRead& read, BackupRange* range, const QString& file)
{
    // O_EXCL makes an existing file an error, so a copy never replaces an earlier one; mode 0600
    // keeps the volume's contents readable by the owner only.
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    QCryptographicHash copied(QCryptographicHash::Sha256);
    QByteArray chunk;
    bool ok = true;
    for (quint64 done = 0; ok && done < range->bytes; done += quint32(chunk.size())) {
        // A range of 1,572,864 bytes goes in two steps, 1,048,576 and then 524,288.
        chunk.resize(int(qMin<quint64>(kChunkBytes, range->bytes - done)));
        ok = read(range->byte + done, chunk.data(), quint32(chunk.size()))
          && WriteSectors(fd, done, 1, chunk.constData(), quint32(chunk.size()));
        copied.addData(chunk);
    }
    // The call stands before "&& ok" so that sync and close run even after a failed copy;
    // otherwise the descriptor would leak. A close error counts as failure too.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    // This sum covers the bytes as read from the volume. The file is then hashed separately, so a
    // copy passes only if both sums and the length agree.
    range->sha256 = copied.result();
    QFile back(file);
    QCryptographicHash kept(QCryptographicHash::Sha256);
    return ok && back.open(QIODevice::ReadOnly) && quint64(back.size()) == range->bytes && kept.addData(&back)
        && kept.result() == range->sha256;
}

} // namespace

// Fills in the sha256 of each range as it is copied. The folder name is handed out before copying
// starts, so after a later Failed it can point to an incomplete backup.
BackupError MakeVolumeBackup(const DeviceRead& read, const QString& devicePath, const QString& deviceNode,
                             const QString& root, QList<BackupRange>* ranges, QString* folder)
{
    // The root is created before its place is judged, so a refusal for Place or NoRoom can leave
    // an empty root behind.
    if (!QDir().mkpath(root))
        return BackupError::Failed;
    ::chmod(QFile::encodeName(root).constData(), 0700);
    if (PlaceOfDestination(devicePath, root) != DestinationPlace::Elsewhere)
        return BackupError::Place;
    // Two header sectors alone need 1,048,576 + 2 * 512 = 1,049,600 free bytes.
    qint64 needed = kBackupSpare;
    for (const BackupRange& r : *ranges)
        needed += qint64(r.bytes);
    if (FreeBytesAt(root) < needed)
        return BackupError::NoRoom;

    const QString base = root + QLatin1Char('/') + SafePathComponent(QFileInfo(SystemNodeOf(deviceNode)).fileName())
                       + QLatin1Char('-') + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString made;
    // mkdir itself tests whether the name is free, leaving no gap between check and creation. A
    // taken name leads to base-1, then on to base-99; an error other than EEXIST ends the search,
    // since another name would not help.
    for (int i = 0; i < kMaxBackupFolders && made.isEmpty(); ++i) {
        const QString name = i == 0 ? base : base + QStringLiteral("-%1").arg(i);
        if (::mkdir(QFile::encodeName(name).constData(), 0700) == 0)
            made = name;
        else if (errno != EEXIST)
            break;
    }
    if (made.isEmpty())
        return BackupError::Failed;
    *folder = made;
    QByteArray list;
    for (BackupRange& r : *ranges) {
        if (!CopyOut(read, &r, made + QLatin1Char('/') + r.name))
            return BackupError::Failed;
        list += r.name.toLatin1() + ' ' + QByteArray::number(r.byte) + ' ' + QByteArray::number(r.bytes) + '\n';
    }
    // Written last and put in place by commit, so a folder whose copying broke off has no list and
    // ReadBackupRanges rejects it.
    QSaveFile listFile(made + QStringLiteral("/ranges"));
    if (!listFile.open(QIODevice::WriteOnly) || listFile.write(list) != list.size() || !listFile.commit())
        return BackupError::Failed;
    return BackupError::None;
}

// Reads the first two bytes without a size check, so the caller must pass at least that many.
bool IsVolumeHeader(const QByteArray& sector)
{
    const quint16 signature = qFromBigEndian<quint16>(sector.constData());
    return signature == 0x482B || signature == 0x4858;   // "H+", "HX"
}

// For a volume at byte 1,048,576 with 10,485,760 bytes, the primary header is at 1,049,600 and the
// alternate at 11,533,312. Volumes shorter than 1024 bytes would make the subtraction wrap, so the
// size has to be checked beforehand.
QList<BackupRange> HeaderRanges(quint64 volumeByte, quint64 volumeBytes)
{
    return {{QStringLiteral("header-primary"), volumeByte + kHeaderOffset, kSectorBytes, {}},
            {QStringLiteral("header-alternate"), volumeByte + volumeBytes - kHeaderOffset, kSectorBytes, {}}};
}

// The first header that can be read and has a known signature decides. The alternate is not
// consulted when a recognised primary says there is no journal. Returns 0 for none.
quint64 JournalInfoByte(const DeviceRead& read, quint64 volumeByte, quint64 volumeBytes)
{
    if (volumeBytes < 2 * kHeaderOffset)
        return 0;
    QByteArray header(kSectorBytes, '\0');
    for (const BackupRange& r : HeaderRanges(volumeByte, volumeBytes))
        if (read(r.byte, header.data(), kSectorBytes) && IsVolumeHeader(header))
            return JournalInfoByteOf(header, volumeByte, volumeBytes);
    return 0;
}

// Returns the absolute byte of the journal info block, or 0 if the header is unusable or names no
// journal. With block size 4096 and info block 3 the result is volumeByte + 12,288.
quint64 JournalInfoByteOf(const QByteArray& header, quint64 volumeByte, quint64 volumeBytes)
{
    if (header.size() < int(kSectorBytes) || !IsVolumeHeader(header)
        || !(qFromBigEndian<quint32>(header.constData() + 4) & kJournaledBit))
        return 0;
    // Held in 64 bits so the product below cannot overflow: a 32-bit block number times at most
    // 2^30 stays under 2^62.
    const quint64 infoBlock = qFromBigEndian<quint32>(header.constData() + 12);
    const quint32 blockSize = qFromBigEndian<quint32>(header.constData() + 40);
    if (infoBlock == 0 || !IsPowerOfTwoIn(blockSize, kSectorBytes, 1u << 30)
        || infoBlock * blockSize + kSectorBytes > volumeBytes)
        return 0;
    return volumeByte + infoBlock * blockSize;
}

const char kWriteBackMarkFile[] = "write-back-unfinished";

// Parses lines such as "header-primary 1049600 512". One bad line or one missing or wrongly sized
// file rejects the whole backup, and the output list may then be partly filled.
bool ReadBackupRanges(const QString& folder, QList<BackupRange>* ranges)
{
    QFile list(InFolder(folder, QStringLiteral("ranges")));
    if (!list.open(QIODevice::ReadOnly) || list.size() > kMaxListBytes)
        return false;
    ranges->clear();
    for (const QByteArray& line : list.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> f = line.split(' ');
        BackupRange r;
        bool okByte = false;
        bool okBytes = false;
        if (f.size() != 3)
            return false;
        r.name = QString::fromLatin1(f[0]);
        r.byte = f[1].toULongLong(&okByte);
        r.bytes = f[2].toULongLong(&okBytes);
        // Only a file of the folder itself.
        if (!okByte || !okBytes || r.bytes == 0 || r.name.isEmpty() || r.name.contains(QLatin1Char('/'))
            || r.name.startsWith(QLatin1Char('.')))
            return false;
        QFile kept(InFolder(folder, r.name));
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!kept.open(QIODevice::ReadOnly) || quint64(kept.size()) != r.bytes || !hash.addData(&kept))
            return false;
        // The list stores no sums, so this one describes the file as it is now.
        r.sha256 = hash.result();
        ranges->append(r);
    }
    return !ranges->isEmpty();
}

// The list is validated in full before the first write, so a damaged backup leaves the volume
// untouched. True means that the writes and the flush succeeded and each range read back equal.
bool RestoreVolumeBackup(const QString& folder, const QString& devicePath, const DeviceWrite& write,
                         const std::function<bool()>& flush)
{
    QList<BackupRange> ranges;
    if (!ReadBackupRanges(folder, &ranges))
        return false;
    bool all = true;
    for (const BackupRange& r : ranges) {
        QFile f(InFolder(folder, r.name));
        bool ok = f.open(QIODevice::ReadOnly);
        for (quint64 done = 0; ok && done < r.bytes; done += kChunkBytes) {
            const QByteArray chunk = f.read(kChunkBytes);
            ok = quint64(chunk.size()) == qMin<quint64>(kChunkBytes, r.bytes - done)
              && write(r.byte + done, chunk.constData(), quint32(chunk.size()));
        }
        // A failed range does not stop the others: as much as possible is put back, and the
        // failure is remembered.
        all = ok && all;
    }
    // Flushing comes before the comparison because that reads past the page cache and has to find
    // the written data on the device. Here too the call precedes "&& all" so that it runs after a
    // failure.
    all = flush() && all;
    UncachedReader device(devicePath);
    for (const BackupRange& r : ranges)
        all = SameAsBackup(device, r, InFolder(folder, r.name)) && all;
    return all;
}

bool RestoreVolumeBackup(const QString& folder, const QString& devicePath)
{
    const int fd = OpenDrive(devicePath);
    if (fd < 0)
        return false;
    const bool restored = RestoreVolumeBackup(
        folder, devicePath,
        [fd](quint64 byte, const char* data, quint32 bytes) { return WriteSectors(fd, byte, 1, data, bytes); },
        [fd] { return ::fsync(fd) == 0; });
    ::close(fd);
    return restored;
}

// Returns the path of the list, or an empty string if there is no backup folder or writing failed.
QString WriteLossList(const QString& backupFolder, const QStringList& lines, bool dataLost)
{
    if (backupFolder.isEmpty())
        return QString();
    QSaveFile f(InFolder(backupFolder, dataLost ? QStringLiteral("Items that lost data.txt")
                                                : QStringLiteral("Items moved or renamed.txt")));
    const QByteArray text = lines.join(QLatin1Char('\n')).toUtf8() + '\n';
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit())
        return QString();
    return f.fileName();
}

// Text values are percent-encoded because the mark is split at line breaks when read: a name "a",
// line break, "b" is stored as a%0Ab and stays on one line.
bool SetWriteBackMark(const WriteBackMark& mark)
{
    QByteArray text;
    text += "device=" + mark.devicePath.toUtf8().toPercentEncoding() + '\n';
    text += "node=" + mark.deviceNode.toUtf8().toPercentEncoding() + '\n';
    text += "name=" + mark.volumeName.toUtf8().toPercentEncoding() + '\n';
    text += "start=" + QByteArray::number(mark.startSector) + '\n';
    text += "sectors=" + QByteArray::number(mark.sectorCount) + '\n';
    text += "sectorSize=" + QByteArray::number(mark.sectorSize) + '\n';
    text += "newHeader=" + mark.newHeaderSha256.toHex() + '\n';
    QSaveFile f(InFolder(mark.folder, QLatin1String(kWriteBackMarkFile)));
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit())
        return false;
    // The mark must outlive a power cut that comes with the first write.
    const int dir = ::open(QFile::encodeName(mark.folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = dir >= 0 && ::fsync(dir) == 0;
    if (dir >= 0)
        ::close(dir);
    return synced;
}

// Syncing the folder makes the removal last; otherwise a power cut could bring the mark back and
// finished work would be reported as interrupted. No failure is reported.
void ClearWriteBackMark(const QString& folder)
{
    QFile::remove(InFolder(folder, QLatin1String(kWriteBackMarkFile)));
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// Looks only at direct subfolders of the root, most recently modified first.
QList<WriteBackMark> FindWriteBackMarks(const QString& root)
{
    QList<WriteBackMark> marks;
    QDir dir(root);
    const QFileInfoList folders = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Time);
    for (const QFileInfo& folder : folders) {
        QFile f(InFolder(folder.absoluteFilePath(), QLatin1String(kWriteBackMarkFile)));
        if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxListBytes)
            continue;
        QMap<QByteArray, QByteArray> fields;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const int eq = line.indexOf('=');
            if (eq > 0)
                fields.insert(line.left(eq), line.mid(eq + 1));
        }
        WriteBackMark m;
        bool ok[3] = {};
        m.folder = folder.absoluteFilePath();
        m.devicePath = QString::fromUtf8(QByteArray::fromPercentEncoding(fields.value("device")));
        m.deviceNode = QString::fromUtf8(QByteArray::fromPercentEncoding(fields.value("node")));
        m.volumeName = QString::fromUtf8(QByteArray::fromPercentEncoding(fields.value("name")));
        m.startSector = fields.value("start").toULongLong(&ok[0]);
        m.sectorCount = fields.value("sectors").toULongLong(&ok[1]);
        m.sectorSize = fields.value("sectorSize").toUInt(&ok[2]);
        m.newHeaderSha256 = QByteArray::fromHex(fields.value("newHeader"));
        // The three numbers and the device path are required. A missing node, name or header sum
        // still yields a mark with that field empty.
        if (ok[0] && ok[1] && ok[2] && !m.devicePath.isEmpty())
            marks.append(m);
    }
    return marks;
}

// Tells whether the device at the marked path still holds the volume concerned, since a path can
// come to name another one. The primary header must match either the new header or the backed-up
// one, because the interruption may have come before or after it was written.
bool DeviceHoldsMarkedVolume(const WriteBackMark& mark)
{
    QList<BackupRange> ranges;
    if (!ReadBackupRanges(mark.folder, &ranges))
        return false;
    quint64 at = 0;
    // Start sector 409,640 with 512-byte sectors gives byte 209,735,680. Values from the mark file
    // that overflow, or that pass the signed 64-bit range once the header offset is added, are
    // rejected.
    if (__builtin_mul_overflow(mark.startSector, quint64(mark.sectorSize), &at) || at > quint64(INT64_MAX) - kHeaderOffset)
        return false;
    QByteArray now(kSectorBytes, '\0');
    if (ReadSectors(mark.devicePath, at + kHeaderOffset, 1, now.data(), kSectorBytes) != kSectorBytes)
        return false;
    const QByteArray sum = QCryptographicHash::hash(now, QCryptographicHash::Sha256);
    if (sum == mark.newHeaderSha256)
        return true;
    // The old header is found by position and length, not by file name; without such a range the
    // answer is false.
    for (const BackupRange& r : ranges)
        if (r.byte == at + kHeaderOffset && r.bytes == kSectorBytes)
            return sum == r.sha256;
    return false;
}
