/*
 * Turns a find into what the results tree keeps: one function copies its numbers into the stored
 * entry, the other builds its name. Neither keeps state, and entry fields not assigned here stay
 * as the caller left them.
 */
#include "recovery/engine/fs/carving/CarveResult.h"

#include "recovery/engine/fs/carving/RawFileSys.h"
#include "recovery/engine/results/tagNTDIR.h"

namespace {

constexpr quint8 kFoundBySignature = 0x04;
constexpr quint8 kPlainFile = 0x20;
constexpr quint8 kCameraMovie = 0x10;

} // namespace

void FillCarvedEntry(const CarveResult& found, qint64 location, StoredNTDIR* entry)
{
    entry->llLocation = location;
    entry->llSize = found.length;
    entry->bAttributes = kPlainFile;
    entry->bFlags = kFoundBySignature;
    entry->dwCreateDate = found.createDate;
    entry->dwCreateTime = found.createTime;
    entry->dwImage1Offset = found.image1Offset;
    entry->dwImage1Length = found.image1Length;
    entry->dwImage2Offset = found.image2Offset;
    entry->dwImage2Length = found.image2Length;
    entry->bFlags2 = found.cameraMovie ? kCameraMovie : 0;
    entry->bCameraModel = found.cameraModel;
}

QString CarvedEntryName(const CarveResult& found, quint64 unit, const QString& typeName)
{
    // Without a title, unit 1234 and type name "jpg" give "1234.jpg"; with one, the suffix comes
    // from found.extension and typeName is ignored.
    if (found.title.isEmpty())
        return QString::number(unit) + QLatin1Char('.') + typeName;
    return RawFileSys::TitleStem(found.title) + QLatin1Char('.') + found.extension;
}
