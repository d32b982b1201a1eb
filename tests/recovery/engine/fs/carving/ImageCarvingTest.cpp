#include "ByteFields.h"
#include "CarvingPass.h"
#include "DirectCheck.h"
#include "ExpectedFind.h"
#include "TestSupport.h"

#include <QFile>
#include <QMap>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

constexpr quint32 kSector = 512;

// Samples written by ImageMagick and exiftool once for the suite.
class ImageSamples
{
public:
    ImageSamples()
    {
        const auto convert = [&](const QStringList& args) { HostToolOutput(QStringLiteral("convert"), args); };
        const auto exiftool = [&](const QStringList& args) { HostToolOutput(QStringLiteral("exiftool"), args); };
        convert({"-size", "320x240", "-seed", "7", "plasma:", "-quality", "85", f("base.jpg")});
        convert({f("base.jpg"), "-interlace", "JPEG", f("progressive.jpg")});
        convert({"-size", "80x60", "-seed", "3", "plasma:", f("thumb.jpg")});
        QFile::copy(f("base.jpg"), f("exif.jpg"));
        exiftool({"-q", "-overwrite_original", "-ThumbnailImage<=" + f("thumb.jpg"), "-Make=TestCam",
                  "-Model=TC1", "-ModifyDate=2012:07:04 13:05:59", f("exif.jpg")});
        convert({"-delay", "10", "-size", "64x48", "-seed", "1", "plasma:", "plasma:", "plasma:", "-loop", "0",
                 f("animated.gif")});
        // ImageMagick writes its text chunks after the image data; exiftool moves them before it.
        convert({"-size", "200x150", "-seed", "5", "plasma:", "-set", "CreationTime", "2014:03:01 10:00:00",
                 "-set", "Source", "Scanner", f("text-after.png")});
        QFile::copy(f("text-after.png"), f("text.png"));
        exiftool({"-q", "-q", "-overwrite_original", "-PNG:Title=T", f("text.png")});
        convert({f("base.jpg"), "BMP3:" + f("v3.bmp")});
        convert({"-size", "40x30", "-seed", "9", "plasma:", "BMP2:" + f("os2.bmp")});
        convert({f("base.jpg"), "-compress", "None", f("raw.psd")});
        convert({f("base.jpg"), "-compress", "RLE", f("rle.psd")});
        convert({f("base.jpg"), "-depth", "16", "-compress", "None", f("raw16.psd")});
        convert({f("base.jpg"), "-depth", "16", "-compress", "RLE", f("rle16.psd")});
        convert({f("base.jpg"), "-compress", "None", f("raw.psb")});
        convert({f("base.jpg"), "-compress", "RLE", f("rle.psb")});

        bytes["jpeg"] = FileContents(f("base.jpg"));
        bytes["progressive"] = FileContents(f("progressive.jpg"));
        bytes["exif"] = FileContents(f("exif.jpg"));
        bytes["thumb"] = FileContents(f("thumb.jpg"));
        // The same JPEG without its JFIF segment: it starts with the tables.
        QByteArray bare = bytes["jpeg"];
        bare.remove(2, 2 + qFromBigEndian<quint16>(bare.constData() + 4));
        bytes["no-app"] = bare;
        bytes["gif"] = FileContents(f("animated.gif"));
        bytes["png"] = FileContents(f("text.png"));
        bytes["png-text-after"] = FileContents(f("text-after.png"));
        bytes["bmp"] = FileContents(f("v3.bmp"));
        bytes["bmp-os2"] = FileContents(f("os2.bmp"));
        // Top-down: rows stored first to last, a negative height, no image-size field.
        QByteArray topDown = bytes["bmp"];
        qToLittleEndian<qint32>(-qFromLittleEndian<qint32>(topDown.constData() + 22), topDown.data() + 22);
        qToLittleEndian<quint32>(0, topDown.data() + 34);
        bytes["bmp-top-down"] = topDown;
        bytes["psd"] = FileContents(f("raw.psd"));
        bytes["psd-rle"] = FileContents(f("rle.psd"));
        bytes["psd-16"] = FileContents(f("raw16.psd"));
        bytes["psd-16-rle"] = FileContents(f("rle16.psd"));
        bytes["psb"] = FileContents(f("raw.psb"));
        bytes["psb-rle"] = FileContents(f("rle.psb"));
    }

    QString f(const QString& name) const { return dir.file(name); }

    TempDir dir;
    QMap<QString, QByteArray> bytes;
};

// An image file of random bytes with samples at sector starts.
PlacedImage Place(const TempDir& dir, const QMap<QString, QByteArray>& samples, const QStringList& names,
                  quint32 seed)
{
    QList<QPair<QString, QByteArray>> named;
    for (const QString& name : names)
        named.append({name, samples[name]});
    return PlaceNamedSamples(dir.file(QStringLiteral("image-%1.img").arg(seed)), named, seed, 96 * 1024, 8, 64);
}

class ImageCarving : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { samples = new ImageSamples; }
    static void TearDownTestSuite()
    {
        delete samples;
        samples = nullptr;
    }

    static ImageSamples* samples;
    TempDir dir;
};

ImageSamples* ImageCarving::samples = nullptr;

// Each sample amid random bytes is found at its sector with its exact length
// and the extension its record gives, and nothing else is found.
TEST_F(ImageCarving, SamplesAmidRandomBytesAreFoundWithTheirExactLength)
{
    const struct {
        const char* sample;
        const char* extension;
    } cases[] = {
        {"jpeg", "JPEG"}, {"progressive", "JPEG"}, {"exif", "JPEG"},  {"no-app", "JPEG"},
        {"gif", "GIF"},   {"png", "PNG"},          {"png-text-after", "PNG"}, {"bmp", "BMP"},
        {"bmp-os2", "BMP"}, {"bmp-top-down", "BMP"}, {"psd", "PSD"}, {"psd-rle", "PSD"},
        // Two bytes a sample: raw lines twice as long.
        {"psd-16", "PSD"}, {"psd-16-rle", "PSD"},
        // Large documents (version 2) from ImageMagick, dispatched by the same signature.
        {"psb", "PSB"}, {"psb-rle", "PSB"},
    };
    QStringList names;
    for (const auto& c : cases)
        names << c.sample;
    const PlacedImage image = Place(dir, samples->bytes, names, 11);
    const QList<CarvedFind> finds = CarveImage(image.path, ShippedTypes());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample);
        const CarvedFind* f = FindAtSector(finds, image.sectorOf[c.sample]);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->length, static_cast<quint64>(samples->bytes[c.sample].size()));
        EXPECT_EQ(f->extension, QLatin1String(c.extension));
    }
    EXPECT_EQ(finds.size(), names.size());
}

// The names a camera photo and a PNG give their carved files, and the
// embedded thumbnail of the Exif segment.
TEST_F(ImageCarving, TitlesDatesAndEmbeddedThumbnail)
{
    const PlacedImage image = Place(dir, samples->bytes, {"exif", "jpeg", "png", "gif", "bmp"}, 12);
    const QList<CarvedFind> finds = CarveImage(image.path, ShippedTypes());
    const auto at = [&](const char* name) { return FindAtSector(finds, image.sectorOf[name]); };
    ASSERT_TRUE(at("exif") && at("jpeg") && at("png") && at("gif") && at("bmp"));

    const CarvedFind* exif = at("exif");
    const QString sector = QString::number(image.sectorOf["exif"]);
    EXPECT_TRUE(exif->title.startsWith(QLatin1String("(2012-07-04 13-05-59)TestCam"))) << qPrintable(exif->title);
    EXPECT_TRUE(exif->title.endsWith(QLatin1String("-320x240-") + sector)) << qPrintable(exif->title);
    EXPECT_STREQ(reinterpret_cast<const char*>(exif->entry.reserved106), "20120704130559");
    const QByteArray& thumb = samples->bytes["thumb"];
    EXPECT_EQ(exif->entry.dwImage1Offset, static_cast<quint32>(samples->bytes["exif"].indexOf(thumb)));
    EXPECT_EQ(exif->entry.dwImage1Length, static_cast<quint32>(thumb.size()));

    EXPECT_EQ(at("jpeg")->title, QStringLiteral("320x240-%1").arg(image.sectorOf["jpeg"]));
    EXPECT_EQ(at("jpeg")->entry.dwImage1Length, static_cast<quint32>(samples->bytes["jpeg"].size()));
    EXPECT_EQ(at("png")->title,
              QStringLiteral("(2014-03-01 10-00-00)Scanner-200x150-%1").arg(image.sectorOf["png"]));
    EXPECT_STREQ(reinterpret_cast<const char*>(at("png")->entry.reserved106), "20140301100000");
    EXPECT_EQ(at("gif")->title, QStringLiteral("64x48-%1").arg(image.sectorOf["gif"]));
    EXPECT_EQ(at("bmp")->title, QStringLiteral("320x240-%1").arg(image.sectorOf["bmp"]));
}

// Damaged samples are refused or cut where the rules put the end, and no
// validator reads past what the source holds.
TEST_F(ImageCarving, DamagedSamplesAreRefusedOrCut)
{
    const QByteArray& jpeg = samples->bytes["jpeg"];
    const int sos = jpeg.indexOf("\xFF\xDA");
    const QByteArray& png = samples->bytes["png"];
    const int idat = png.indexOf("IDAT");
    const QByteArray& after = samples->bytes["png-text-after"];
    const int lastIdat = after.lastIndexOf("IDAT");
    const QByteArray& psb = samples->bytes["psb"];
    const QByteArray& psbRle = samples->bytes["psb-rle"];
    const QByteArray forged = Be16(0xFFFF) + Be32(0xFFFFFFFF);
    enum Expect { Refused, EndOfImageSearch, Length };
    const struct {
        const char* what;
        QByteArray bytes;
        Expect expect;
        quint64 length;
    } cases[] = {
        // Cut inside the scan data: the end is the first FF D9 met in what follows.
        {"jpeg cut in its scan", jpeg.left(sos + 4000), EndOfImageSearch, 0},
        // A segment length that runs off: the walk ends one byte past where it lands.
        {"jpeg table length runs off", Patched(jpeg, 22, Be16(0xFFF0)), Length, 20 + 2 + 0xFFF0 + 1},
        {"jpeg with no JPEG marker after SOI", Patched(jpeg, 3, QByteArray("\xE3", 1)), Refused, 0},
        {"png image data length beyond the source", Patched(png, idat - 4, Be32(0x7FFFFFF0)), Refused, 0},
        // Text after the image data whose chunk chain breaks: cut 20 bytes past the last image data.
        {"png chain broken after its image data",
         Patched(after, after.indexOf("tEXt", lastIdat), QByteArray("t\0Xt", 4)), Length,
         static_cast<quint64>(lastIdat) + qFromBigEndian<quint32>(after.constData() + lastIdat - 4) + 20},
        {"bmp with reserved words set", Patched(samples->bytes["bmp"], 6, QByteArray("\1\0\0\0", 4)), Refused, 0},
        {"large document raw", psb, Length, static_cast<quint64>(psb.size())},
        {"large document run-length", psbRle, Length, static_cast<quint64>(psbRle.size())},
        // 65535 channels of 2^32 - 1 lines: a count table far larger than the source.
        {"psd run-length counts beyond the source", Patched(samples->bytes["psd-rle"], 12, forged), Refused, 0},
        {"large document counts beyond the source", Patched(psbRle, 12, forged), Refused, 0},
    };
    QMap<QString, QByteArray> damaged;
    QStringList names;
    for (const auto& c : cases) {
        damaged[c.what] = c.bytes;
        names << c.what;
    }
    const PlacedImage image = Place(dir, damaged, names, 13);
    DirectCheck check(image.path);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const quint64 sector = image.sectorOf[c.what];
        const QByteArray head = c.bytes.left(4);
        bool found = false;
        if (head.startsWith("\xFF\xD8"))
            found = check.raw.CheckJpeg(&check.entry, sector, &check.skip);
        else if (head.startsWith("\x89PNG"))
            found = check.raw.CheckPng(&check.entry, sector);
        else if (head.startsWith("8BPS"))
            found = check.raw.CheckPsd(&check.entry, sector, &check.skip);
        else
            found = check.raw.CheckBmp(&check.entry, sector);
        if (c.expect == Refused) {
            EXPECT_FALSE(found);
            continue;
        }
        ASSERT_TRUE(found);
        quint64 expected = c.length;
        if (c.expect == EndOfImageSearch) {
            const qint64 start = static_cast<qint64>(sector * kSector);
            expected = image.bytes.indexOf("\xFF\xD9", start + sos + 2) + 2 - start;
        }
        EXPECT_EQ(check.entry.llSize, expected);
    }
}

// What the run-length table and the compression of a Photoshop document
// decide, and files cut off by the end of the source.
TEST_F(ImageCarving, DocumentsAndSourceEnd)
{
    const QByteArray& psd = samples->bytes["psd"];
    const int data = psd.size() - 320 * 240 * 3 - 2;
    QByteArray zip = psd;
    zip.replace(data, 2, Be16(2));
    QMap<QString, QByteArray> docs{{"zip", zip}, {"png-cut", samples->bytes["png"].left(20000)}};
    const PlacedImage image = Place(dir, docs, {"zip"}, 14);
    // The cut PNG ends the source: its image data cannot be followed.
    QFile out(image.path);
    ASSERT_TRUE(out.open(QIODevice::Append));
    const quint64 cutSector = static_cast<quint64>(out.size()) / kSector;
    out.write(docs["png-cut"]);
    out.close();

    DirectCheck check(image.path);
    EXPECT_FALSE(check.raw.CheckPsd(&check.entry, image.sectorOf["zip"], &check.skip));
    EXPECT_FALSE(check.raw.CheckPng(&check.entry, cutSector));
    EXPECT_FALSE(check.raw.CheckPsd(&check.entry, cutSector + 1000, &check.skip));
}

// Paint Shop Pro images, PICT pictures, a Photoshop document's name, the GIF
// colour table and the bitmap size limit, from headers laid out by hand.
TEST_F(ImageCarving, CraftedHeadersAndLimits)
{
    QByteArray psp = QByteArray("Paint Shop Pro Image File\n\x1a", 27).leftJustified(36, '\0');
    for (const quint32 length : {100u, 0u, 5000u})
        psp += QByteArray("~BK\0\1\0", 6) + Le32(length) + QByteArray(length, '\x55');
    QByteArray pict(1024, '\0');
    pict.replace(64, 4, Be32(10000));
    pict.replace(139, 5, "Vjpeg");

    // A slice resource named Untitled-1 in front of the document's resources.
    const QByteArray& psd = samples->bytes["psd"];
    const int resources = qFromBigEndian<quint32>(psd.constData() + 26) + 34;
    QByteArray slice = QByteArray("8BIM\x04\x1A\0\0", 8) + Be32(44) + QByteArray(20, '\0') + Be32(10);
    for (const char c : QByteArray("Untitled-1"))
        slice += QByteArray(1, '\0') + c;
    QByteArray named = psd;
    named.insert(resources, slice);
    named.replace(resources - 4, 4, Be32(qFromBigEndian<quint32>(psd.constData() + resources - 4) + slice.size()));

    const auto bmp = [](quint32 imageSize, quint32 reserved) {
        QByteArray b(512, '\0');
        b.replace(0, 2, "BM");
        b.replace(6, 4, Le32(reserved));
        b.replace(10, 4, Le32(54));
        b.replace(14, 4, Le32(40));
        b.replace(18, 4, Le32(100));
        b.replace(22, 4, Le32(100));
        b.replace(34, 4, Le32(imageSize));
        return b;
    };
    const auto gif = [](quint8 packed, int trailerAt) {
        QByteArray g = QByteArray("GIF89a\x10\0\x10\0", 10) + char(packed) + QByteArray(2, '\0');
        return g.leftJustified(trailerAt, '\x07') + QByteArray("\0;", 2);
    };

    QMap<QString, QByteArray> crafted{{"psp", psp},
                                      {"psp-no-block", QByteArray(psp).replace(36, 3, "~BX")},
                                      {"pict", pict},
                                      {"pict-wrong-size-byte", QByteArray(pict).replace(139, 1, "W")},
                                      {"psd-named", named},
                                      {"bmp-at-limit", bmp(52428800 - 54, 0)},
                                      {"bmp-over-limit", bmp(52428800 - 53, 0)},
                                      {"gif-no-table", gif(0x37, 13)},
                                      {"gif-table", gif(0xF7, 781)}};
    const PlacedImage image = Place(dir, crafted, crafted.keys(), 15);
    DirectCheck check(image.path);
    const auto sector = [&](const char* name) { return image.sectorOf[name]; };

    ASSERT_TRUE(check.raw.CheckPaintShopPro(&check.entry, sector("psp")));
    EXPECT_EQ(check.entry.llSize, static_cast<quint64>(psp.size()));
    EXPECT_FALSE(check.raw.CheckPaintShopPro(&check.entry, sector("psp-no-block")));
    ASSERT_TRUE(check.raw.CheckPict(&check.entry, sector("pict")));
    EXPECT_EQ(check.entry.llSize, 10196u);
    EXPECT_FALSE(check.raw.CheckPict(&check.entry, sector("pict-wrong-size-byte")));

    check.raw.strCarvedTitle.clear();
    ASSERT_TRUE(check.raw.CheckPsd(&check.entry, sector("psd-named"), &check.skip));
    EXPECT_EQ(check.entry.llSize, static_cast<quint64>(named.size()));
    EXPECT_EQ(check.skip, 1);
    EXPECT_EQ(check.raw.strCarvedTitle, QStringLiteral("Untitled-1-%1").arg(sector("psd-named")));

    ASSERT_TRUE(check.raw.CheckBmp(&check.entry, sector("bmp-at-limit")));
    EXPECT_EQ(check.entry.llSize, 52428800u);
    EXPECT_FALSE(check.raw.CheckBmp(&check.entry, sector("bmp-over-limit")));
    EXPECT_EQ(check.entry.llSize, 0u);

    ASSERT_TRUE(check.raw.CheckGif(&check.entry, sector("gif-no-table")));
    EXPECT_EQ(check.entry.llSize, 15u);
    ASSERT_TRUE(check.raw.CheckGif(&check.entry, sector("gif-table")));
    EXPECT_EQ(check.entry.llSize, 783u);
}

} // namespace

// ImageMagick's PCX files end where their run-length data has given every
// line of every plane, plus the palette that closes an 8-bit image of one
// plane; a header whose line width cannot hold its window is refused.
TEST(PcxCarving, RunLengthDataIsWalkedToItsEnd)
{
    const QByteArray planes = DocSample("planes.pcx");
    const QByteArray palette = DocSample("palette.pcx");
    const QByteArray odd = DocSample("odd.pcx");
    ExpectFinds({
                    {"three planes", planes, static_cast<quint64>(planes.size()), "PCX"},
                    {"one plane and its palette", palette, static_cast<quint64>(palette.size()), "PCX"},
                    {"odd line width", odd, static_cast<quint64>(odd.size()), "PCX"},
                    {"line width below the window", Patched(planes, 66, Le16(63)), 0, ""},
                    {"window upside down", Patched(planes, 4, Le16(200)), 0, ""},
                },
                {194}, 194, TitleCheck::WhenGiven);
}
