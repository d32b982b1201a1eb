/*
 * Sorts files by extension alone into images, pictures, previewable pictures and text. Most checks
 * take the part after the last dot, upper-cased by LastExtension, and look it up in a constant set
 * that is built on first use and then shared. The checks that take a path cut off its directories
 * first, while IsThumbnailExtension expects a bare extension and skips the split.
 */
#include "recovery/engine/results/ExtensionPredicates.h"

#include "recovery/engine/results/FileCategory.h"

#include <QSet>

namespace {

using ExtensionSet = QSet<QString>;

// Entries must be in upper case, because lookups compare upper-cased extensions exactly.
ExtensionSet MakeSet(std::initializer_list<const char*> extensions)
{
    ExtensionSet set;
    for (const char* e : extensions)
        set.insert(QString::fromLatin1(e));
    return set;
}

// The common image types and the camera-raw types; together the picture set.
const ExtensionSet& CommonImages()
{
    static const ExtensionSet set = MakeSet({"BMP", "PNG", "JPEG", "JPG", "TIFF", "TIF", "GIF"});
    return set;
}

const ExtensionSet& PictureSet()
{
    static const ExtensionSet set = MakeSet({
        "NEF", "CRW", "CR2", "ORF", "SR2", "SRF", "K25", "KDC", "DCR", "RAF", "MRW", "PEF",
        "JPEG", "JPG", "TIFF", "TIF", "PNG", "BMP", "GIF", "ARW", "DNG", "ERF", "NRW", "MOS",
        "RAW", "X3F"});
    return set;
}

const ExtensionSet& PreviewPictures()
{
    // Not a superset of PictureSet: XCF, PAT, PSP and PCT are added, but ERF, NRW and MOS are
    // absent.
    static const ExtensionSet set = MakeSet({
        "NEF", "CRW", "CR2", "ORF", "SR2", "SRF", "K25", "KDC", "DCR", "RAF", "MRW", "PEF",
        "X3F", "JPEG", "JPG", "TIFF", "TIF", "BMP", "GIF", "PNG", "XCF", "PAT", "ARW", "DNG",
        "PSP", "PCT", "RAW"});
    return set;
}

const ExtensionSet& TextTypes()
{
    static const ExtensionSet set =
        MakeSet({"PLIST", "CPP", "C", "H", "TXT", "PRO", "QRC", "HTML", "HTM"});
    return set;
}

// Whether the name's exact extension (after its last ".") is in the set. Only
// the whole extension counts: ".C" must not match ".CR2", nor "x.jpg.zip" a picture.
bool ExtensionIn(const QString& name, const ExtensionSet& set)
{
    QString ext;
    return LastExtension(name, &ext) && set.contains(ext);
}

QString LastPathComponent(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

// Without a dot, *upperExt is left as it was. A name that ends in a dot returns true with an empty
// extension.
bool LastExtension(const QString& text, QString* upperExt)
{
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    *upperExt = text.mid(dot + 1).toUpper();
    return true;
}

// Camera-raw names such as "a.cr2" give 0 here, though they are in PictureSet.
quint32 IsImageExtension(const QString& name)
{
    return ExtensionIn(name, CommonImages()) ? kCategoryPhotos : 0;
}

// Also true for a name with no extension at all.
bool LacksPictureExtension(const QString& name)
{
    return !ExtensionIn(name, PictureSet());
}

bool IsPreviewPictureExtension(const QString& path)
{
    return ExtensionIn(LastPathComponent(path), PreviewPictures());
}

bool IsTextExtension(const QString& path)
{
    return ExtensionIn(LastPathComponent(path), TextTypes());
}

// "jpg" matches, but ".jpg" and "a.jpg" do not.
bool IsThumbnailExtension(const QString& extension)
{
    return PictureSet().contains(extension.toUpper());
}

bool IsConvertibleExtension(const QString& name)
{
    return ExtensionIn(name, PictureSet());
}
