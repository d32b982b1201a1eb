#include "recovery/engine/image/ImageCheck.h"

#include "common/BootSector.h"
#include "common/DriveList.h"
#include "common/GetVol.h"
#include "common/SectorRead.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/filesystems/FileSystemTable.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutexLocker>

#include <cstring>
#include <memory>

namespace {

// Origin code of a volume read from an image's partition map.
constexpr quint32 kOriginImageMap = 2;

QByteArray FileSystemTag(quint8 code)
{
    const FileSystemRow* row = FileSystems::ByDrive(code);
    return row ? row->name : "HFS+";
}

// The trailer keeps only the code, which all FAT types share: a FAT volume's
// image is named by its own boot sector, as the drive list named the source.
QByteArray VolumeImageTag(const QString& path, const ImageTrailer& t)
{
    if (t.bFileSystem == kDriveFat) {
        const int fd = OpenDevice(path);
        const quint8 type = fd >= 0 ? FatTypeOfVolume(fd, 0, t.dwSectorSize ? t.dwSectorSize : 512) : 0;
        if (fd >= 0)
            CloseDevice(fd);
        if (type)
            return FatFileSystemName(type);
    }
    return FileSystemTag(t.bFileSystem);
}

void ClearCurrentIfFreed()
{
    App().m_pCurrentDrive = nullptr;
}

} // namespace

quint8 bImageCreatedShown = 0;

bool IsImageName(const QString& path)
{
    // A ".dmg" in a folder's name does not make the file an image.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).contains(QLatin1String(".dmg"), Qt::CaseSensitive);
}

QString ImagePathFor(const QString& path)
{
    return IsImageName(path) ? path : path + QStringLiteral(".dmg");
}

ImageCheck CheckImage(const QString& path, ImageTrailer* trailer)
{
    if (path.isEmpty())
        return ImageCheck::EmptyPath;
    // The record's name fields could not hold it, nor open it again from them.
    if (path.size() > kMaxImagePathUnits)
        return ImageCheck::PathTooLong;
    const int fd = OpenDevice(path);
    if (fd < 0)
        return ImageCheck::Undefined;
    CloseDevice(fd);
    if (!IsImageName(path))
        return ImageCheck::Undefined;
    ImageTrailer t;
    std::memset(&t, 0, sizeof t);
    if (!ReadImageTrailer(path, &t) || !HasImageSignature(t))
        return ImageCheck::NotCreatedByUs;
    // Scans, searches and volume lists of the image read as far as it counts.
    if (!TrailerFitsFile(t, QFileInfo(path).size()))
        return ImageCheck::Damaged;
    *trailer = t;
    return ImageCheck::Valid;
}

bool IsDiskImageKind(quint32 kind)
{
    return kind == kImageInternalDisk || kind == kImageExternalDisk || kind == kImageSpecialDisk;
}

Drive* MakeImageRecord(const QString& path, const ImageTrailer& t, bool withFileSystemTag)
{
    auto* d = new Drive();
    d->dwNameBytes = SetUtf16Field(d->DisplayName, sizeof d->DisplayName, path);
    d->dwDevicePathBytes = SetUtf16Field(d->DevicePath, sizeof d->DevicePath, path);
    std::memcpy(d->ImageDate, t.CreationDate, sizeof t.CreationDate);
    d->dwKind = t.dwImageKind;
    d->dwParentId = 0;
    d->bFileSystem = t.bFileSystem;
    d->dwSectorSize = t.dwSectorSize;
    const bool special = t.dwImageKind == kImageSpecialDisk || t.dwImageKind == kImageSpecialVolume;
    d->llTotalBytes = special ? t.qwSectorCount * t.dwSectorSize : t.qwSectorCount << 9;
    d->bSpecialMedia = special ? 1 : 0;
    if (t.dwImageKind == kImageVolume) {
        d->llStartSector = 0;
        SetHfsStart(d, 2);
        if (withFileSystemTag)
            SetTextField(d->FileSystemName, sizeof d->FileSystemName, 15, VolumeImageTag(path, t));
    }
    return d;
}

bool DriveListReplaceable()
{
    return App().bBusy == 0;
}

Drive* ReplaceDriveListWithImage(const QString& path, const ImageTrailer& t, bool withVolumes)
{
    if (!DriveListReplaceable())
        return nullptr;
    Drive* image = MakeImageRecord(path, t, false);
    {
        QMutexLocker lock(&DriveListLock());
        ClearCurrentIfFreed();
        FreeDriveList();
        image->dwId = dwGlobalId++;
        AppendToDriveList(image);
    }
    if (withVolumes && (t.dwImageKind == kImageInternalDisk || t.dwImageKind == kImageExternalDisk))
        AppendImageVolumes(*image);
    return image;
}

Drive* AppendImageToDriveList(const QString& path, const ImageTrailer& t)
{
    Drive* image = MakeImageRecord(path, t, true);
    {
        QMutexLocker lock(&DriveListLock());
        image->dwId = dwGlobalId++;
        AppendToDriveList(image);
    }
    if (IsDiskImageKind(t.dwImageKind))
        AppendImageVolumes(*image);
    return image;
}

int AppendImageVolumes(const Drive& image)
{
    QMutexLocker lock(&DriveListLock());
    GetVol walk;
    walk.SearchVolumeStandard(&image);
    int count = 0;
    for (Drive* v = walk.m_pVolumeStart; v; v = v->pNext, ++count)
        v->dwFoundBySearch = kOriginImageMap;
    if (walk.m_pVolumeStart)
        AppendToDriveList(walk.m_pVolumeStart);
    walk.m_pVolumeStart = walk.m_pVolumeEnd = nullptr;
    return count;
}

QList<ImageVolumeRow> ListImageVolumes(const QString& path, const ImageTrailer& trailer)
{
    QList<ImageVolumeRow> rows;
    if (!IsDiskImageKind(trailer.dwImageKind))
        return rows;
    std::unique_ptr<Drive> image(MakeImageRecord(path, trailer, false));
    QMutexLocker lock(&DriveListLock());
    // These records never join the list: the numbering goes on as if they were not made.
    const quint32 nextId = dwGlobalId;
    GetVol walk;
    walk.SearchVolumeStandard(image.get());
    dwGlobalId = nextId;
    for (const Drive* v = walk.m_pVolumeStart; v; v = v->pNext) {
        QString name = GetUtf16Field(v->DisplayName, sizeof v->DisplayName, v->dwNameBytes);
        if (name.isEmpty())
            name = GetUtf16Field(v->VolumeName, sizeof v->VolumeName, v->dwNameBytes);
        rows.append({name, v->llStartSector, qint64(v->llSectorCount * v->dwSectorSize),
                     QString::fromLatin1(GetTextField(v->FileSystemName, sizeof v->FileSystemName))});
    }
    return rows;
}

Drive* FindImageVolume(const QString& path, quint64 start)
{
    QMutexLocker lock(&DriveListLock());
    for (Drive* d = pDriveListStart; d; d = d->pNext)
        if (d->dwParentId != 0 && d->llStartSector == start && ImagePathOf(*d) == path)
            return d;
    return nullptr;
}

bool ImageRecordFileOpens(const Drive& d)
{
    if (d.dwKind != kImageInternalDisk && d.dwKind != kImageExternalDisk && d.dwKind != kImageVolume)
        return true;
    const int fd = OpenDevice(GetUtf16Field(d.DisplayName, sizeof d.DisplayName, d.dwNameBytes));
    CloseDevice(fd);
    return fd >= 0;
}

QString ImagePathOf(const Drive& record)
{
    return GetUtf16Field(record.DevicePath, sizeof record.DevicePath, record.dwDevicePathBytes);
}

QString ImageSizeText(qint64 bytes, int digits)
{
    static const char* const kUnits[] = {" KB", " MB", " GB", " TB"};
    int unit = bytes >= (qint64(1) << 30) ? 2 : bytes >= (qint64(1) << 20) ? 1 : 0;
    double value = double(bytes) / double(qint64(1) << (10 * (unit + 1)));
    QString text = QString::number(value, 'g', digits);
    // Past the digits the 'g' form turns into an exponent, which the cut would garble.
    while (text.contains(QLatin1Char('e')) && unit < 3) {
        ++unit;
        value /= 1024.0;
        text = QString::number(value, 'g', digits);
    }
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point >= 0)
        text.truncate(point + 3);
    return text + QCoreApplication::translate("LoadImageWindow", kUnits[unit]);
}
