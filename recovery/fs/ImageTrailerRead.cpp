#include "recovery/fs/ImageTrailerRead.h"

#include "recovery/app/GlobalApp.h"

#include <QFile>
#include <QtEndian>

#include <cstring>

namespace {
constexpr qint64 kTrailerBytes = 516;
constexpr int kByteOrderOffset = 515;
}

bool ReadImageSectorCount(const QString& imagePath, quint64* sectors)
{
    QFile file(imagePath);
    if (!file.open(QIODevice::ReadOnly) || file.size() < kTrailerBytes)
        return false;
    if (!file.seek(file.size() - kTrailerBytes))
        return false;
    const QByteArray trailer = file.read(kTrailerBytes);
    if (trailer.size() != kTrailerBytes)
        return false;
    quint64 count = 0;
    std::memcpy(&count, trailer.constData(), sizeof count);
    // The byte says whether the writer was little-endian (1) or big-endian.
    const bool writtenLittle = static_cast<quint8>(trailer[kByteOrderOffset]) == 1;
    const bool hostLittle = App().bBigEndianHost == 0;
    *sectors = writtenLittle == hostLittle ? count : qbswap(count);
    return true;
}
