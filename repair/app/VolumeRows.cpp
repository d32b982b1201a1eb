#include "repair/app/VolumeRows.h"

#include "common/DeviceNodeText.h"
#include "common/Drive.h"
#include "common/DriveList.h"
#include "common/DriveRows.h"

#include <QMutexLocker>

namespace {

constexpr int kLongNameUnits = 20;
constexpr quint64 kRecoveryLowBytes = 629145600;   // 600 MiB
constexpr quint64 kRecoveryHighBytes = 734003200;  // 700 MiB

QString NameUpToZero(const StoredDrive& volume)
{
    const QString name = RecordDisplayName(volume);
    const qsizetype end = name.indexOf(QChar(0));
    return end < 0 ? name : name.left(end);
}

bool IsListed(const StoredDrive& r, bool ownBootMedia)
{
    if (r.dwParentId == 0 || r.bHidden || r.bFreeOrSystem)
        return false;
    if (ownBootMedia && r.bStartupVolume)
        return false;
    return IsMacExtendedVolume(r) && !IsRecoveryPartition(r);
}

} // namespace

QString VolumeRowText(const StoredDrive& volume)
{
    const QString name = NameUpToZero(volume);
    if (name.isEmpty())
        return SystemDeviceNode(GetTextField(volume.BsdName, sizeof volume.BsdName)).remove(QStringLiteral("/dev/"));
    if (name.size() < kLongNameUnits)
        return name;
    QString text;
    for (const QString& word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        text += word + QLatin1Char('\n');
    return text;
}

QString RowPlace(const StoredDrive& volume)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(RecordDevicePath(volume), QString::fromLatin1(GetTextField(volume.BsdName, sizeof volume.BsdName)))
        .arg(volume.llStartSector)
        .arg(volume.llSectorCount)
        .arg(volume.dwSectorSize)
        .arg(QString::fromLatin1(GetTextField(volume.SerialNumber, sizeof volume.SerialNumber)));
}

bool IsRecoveryPartition(const StoredDrive& volume)
{
    const quint64 bytes = volume.llSectorCount * 512;
    return NameUpToZero(volume).compare(QLatin1String("Recovery HD"), Qt::CaseInsensitive) == 0
        && bytes > kRecoveryLowBytes && bytes < kRecoveryHighBytes;
}

bool IsMacExtendedVolume(const StoredDrive& volume)
{
    const QByteArray fs = GetTextField(volume.FileSystemName, sizeof volume.FileSystemName);
    return volume.bFileSystem == 0 && (fs == "HFS+" || fs == "HFSX");
}

QList<VolumeRow> ListedVolumes(const QList<StoredDrive>& records, bool ownBootMedia)
{
    QList<VolumeRow> rows;
    for (const StoredDrive& r : records) {
        if (IsListed(r, ownBootMedia))
            rows.append({r.dwId, VolumeRowText(r), RecordDevicePath(r), RowPlace(r)});
    }
    return rows;
}

QStringList VolumeNames(const Drive* first)
{
    QStringList names;
    for (const Drive* d = first; d; d = d->pNext)
        if (d->dwParentId != 0 && !NameUpToZero(*d).isEmpty())
            names.append(NameUpToZero(*d));
    return names;
}

QList<StoredDrive> CopyDriveList()
{
    QList<StoredDrive> copy;
    QMutexLocker lock(&DriveListLock());
    for (const Drive* d = pDriveListStart; d; d = d->pNext)
        copy.append(*d);
    return copy;
}
