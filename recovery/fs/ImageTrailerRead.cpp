#include "recovery/fs/ImageTrailerRead.h"

#include "recovery/image/ImageTrailer.h"

bool ReadImageSectorCount(const QString& imagePath, quint64* sectors)
{
    ImageTrailer trailer;
    if (!ReadImageTrailer(imagePath, &trailer))
        return false;
    *sectors = trailer.qwSectorCount;
    return true;
}
