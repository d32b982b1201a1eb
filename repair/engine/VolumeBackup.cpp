#include "repair/engine/VolumeBackup.h"

#include "common/SafeName.h"
#include "platform/DestinationDevice.h"
#include "repair/engine/RebuildGlobals.h"
#include "repair/engine/RepairSectorIO.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr quint32 kHeaderOffset = 1024;
constexpr quint32 kSectorBytes = 512;
constexpr quint32 kChunkBytes = 1 << 20;
constexpr qint64 kBackupSpare = 1 << 20;   // the list of ranges and the folder itself
constexpr int kMaxBackupFolders = 100;     // same device, same second
constexpr quint32 kJournaledBit = 1u << 13;

// Copies a range into a new file, then reads the file back: equal bytes or false.
bool CopyOut(const DeviceRead& read, BackupRange* range, const QString& file)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    QCryptographicHash copied(QCryptographicHash::Sha256);
    QByteArray chunk;
    bool ok = true;
    for (quint64 done = 0; ok && done < range->bytes; done += quint32(chunk.size())) {
        chunk.resize(int(qMin<quint64>(kChunkBytes, range->bytes - done)));
        ok = read(range->byte + done, chunk.data(), quint32(chunk.size()))
          && WriteSectors(fd, done, 1, chunk.constData(), quint32(chunk.size()));
        copied.addData(chunk);
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    range->sha256 = copied.result();
    QFile back(file);
    QCryptographicHash kept(QCryptographicHash::Sha256);
    return ok && back.open(QIODevice::ReadOnly) && quint64(back.size()) == range->bytes && kept.addData(&back)
        && kept.result() == range->sha256;
}

} // namespace

BackupError MakeVolumeBackup(const DeviceRead& read, const QString& devicePath, const QString& deviceNode,
                             const QString& root, QList<BackupRange>* ranges, QString* folder)
{
    if (!QDir().mkpath(root))
        return BackupError::Failed;
    ::chmod(QFile::encodeName(root).constData(), 0700);
    if (PlaceOfDestination(devicePath, root) != DestinationPlace::Elsewhere)
        return BackupError::Place;
    qint64 needed = kBackupSpare;
    for (const BackupRange& r : *ranges)
        needed += qint64(r.bytes);
    if (FreeBytesAt(root) < needed)
        return BackupError::NoRoom;

    const QString base = root + QLatin1Char('/') + SafePathComponent(QFileInfo(deviceNode).fileName())
                       + QLatin1Char('-') + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString made;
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
    QFile listFile(made + QStringLiteral("/ranges"));
    if (!listFile.open(QIODevice::WriteOnly) || listFile.write(list) != list.size() || !listFile.flush())
        return BackupError::Failed;
    return BackupError::None;
}

bool IsVolumeHeader(const QByteArray& sector)
{
    const quint16 signature = qFromBigEndian<quint16>(sector.constData());
    return signature == 0x482B || signature == 0x4858;   // "H+", "HX"
}

QList<BackupRange> HeaderRanges(quint64 volumeByte, quint64 volumeBytes)
{
    return {{QStringLiteral("header-primary"), volumeByte + kHeaderOffset, kSectorBytes, {}},
            {QStringLiteral("header-alternate"), volumeByte + volumeBytes - kHeaderOffset, kSectorBytes, {}}};
}

quint64 JournalInfoByte(const DeviceRead& read, quint64 volumeByte, quint64 volumeBytes)
{
    if (volumeBytes < 2 * kHeaderOffset)
        return 0;
    QByteArray header(kSectorBytes, '\0');
    bool found = false;
    for (const BackupRange& r : HeaderRanges(volumeByte, volumeBytes))
        if (!found && read(r.byte, header.data(), kSectorBytes) && IsVolumeHeader(header))
            found = true;
    if (!found || !(qFromBigEndian<quint32>(header.constData() + 4) & kJournaledBit))
        return 0;
    const quint64 infoBlock = qFromBigEndian<quint32>(header.constData() + 12);
    const quint32 blockSize = qFromBigEndian<quint32>(header.constData() + 40);
    if (infoBlock == 0 || !IsPowerOfTwoIn(blockSize, kSectorBytes, 1u << 30)
        || infoBlock * blockSize + kSectorBytes > volumeBytes)
        return 0;
    return volumeByte + infoBlock * blockSize;
}
