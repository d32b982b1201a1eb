#include "recovery/engine/fs/ImageTrailer.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QtEndian>

#include <cstring>

namespace {

constexpr quint32 kOpticalSourceKind = 2;
constexpr bool kLittleEndianHost = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;

void CopyUtf16(unsigned char* field, size_t fieldBytes, const QString& text)
{
    const size_t bytes = qMin(fieldBytes, static_cast<size_t>(text.size()) * 2);
    std::memcpy(field, text.utf16(), bytes);
}

} // namespace

quint32 ImageKindOf(const StoredDrive& source)
{
    if (source.dwParentId != 0)
        return source.bSpecialMedia == 1 ? kImageSpecialVolume : kImageVolume;
    if (source.dwKind == 1) {
        if (source.bExternal == 0)
            return kImageInternalDisk;
        if (source.bExternal == 1)
            return source.bSpecialMedia == 1 ? kImageSpecialDisk : kImageExternalDisk;
        return kImageOther;
    }
    if (source.dwKind == kOpticalSourceKind)
        return kImageOpticalDisc;
    return kImageOther;
}

QString ImageDateText(const QDateTime& when)
{
    const QDate day = when.date();
    return QStringLiteral("%1/%2/%3 %4 %5")
        .arg(day.year())
        .arg(day.month())
        .arg(day.day())
        .arg(QLocale::system().dayName(day.dayOfWeek(), QLocale::ShortFormat),
             when.time().toString(QStringLiteral("HH:mm:ss")));
}

ImageTrailer BuildImageTrailer(const StoredDrive& source, quint64 sectors, const QDateTime& when)
{
    ImageTrailer t;
    std::memset(&t, 0, sizeof t);
    CopyUtf16(t.CreationDate, sizeof t.CreationDate, ImageDateText(when));
    std::memcpy(t.Name, source.DisplayName, sizeof t.Name);
    std::memcpy(t.Signature, kImageSignature, sizeof kImageSignature - 1);
    t.dwImageKind = ImageKindOf(source);
    if (t.dwImageKind == kImageOpticalDisc) {
        t.dwSectorSize = 512;
        t.bFileSystem = source.bFileSystem;
    } else if (t.dwImageKind != kImageOther) {
        t.dwSectorSize = source.dwSectorSize;
        t.bFileSystem = source.bFileSystem;
    }
    // An optical job counts 2048-byte sectors; the trailer always counts 512-byte units.
    t.qwSectorCount = source.dwKind == kOpticalSourceKind ? sectors * 4 : sectors;
    t.bByteOrder = kLittleEndianHost ? 1 : 0;
    return t;
}

bool ReadImageTrailer(const QString& imagePath, ImageTrailer* trailer)
{
    QFile file(imagePath);
    if (!file.open(QIODevice::ReadOnly) || file.size() < qint64(sizeof(ImageTrailer)))
        return false;
    if (!file.seek(file.size() - qint64(sizeof(ImageTrailer))))
        return false;
    if (file.read(reinterpret_cast<char*>(trailer), sizeof(ImageTrailer)) != qint64(sizeof(ImageTrailer)))
        return false;
    const bool writtenLittle = trailer->bByteOrder == 1;
    if (writtenLittle != kLittleEndianHost) {
        trailer->qwSectorCount = qbswap(trailer->qwSectorCount);
        trailer->dwImageKind = qbswap(trailer->dwImageKind);
        trailer->dwSectorSize = qbswap(trailer->dwSectorSize);
    }
    return true;
}

bool HasImageSignature(const ImageTrailer& trailer)
{
    // Compared as a zero-terminated text: the terminating zero must follow too.
    return std::strncmp(trailer.Signature, kImageSignature, sizeof kImageSignature) == 0;
}

bool TrailerFitsFile(const ImageTrailer& trailer, qint64 fileBytes)
{
    const bool special = trailer.dwImageKind == kImageSpecialDisk || trailer.dwImageKind == kImageSpecialVolume;
    const quint64 unit = special && trailer.dwSectorSize ? trailer.dwSectorSize : 512;
    if (fileBytes < qint64(sizeof(ImageTrailer)))
        return false;
    return trailer.qwSectorCount <= quint64(fileBytes - qint64(sizeof(ImageTrailer))) / unit;
}

bool ReadImageSectorCount(const QString& imagePath, quint64* sectors)
{
    ImageTrailer trailer;
    if (!ReadImageTrailer(imagePath, &trailer) || !HasImageSignature(trailer)
        || !TrailerFitsFile(trailer, QFileInfo(imagePath).size()))
        return false;
    *sectors = trailer.qwSectorCount;
    return true;
}
