/*
 * Builds camera raw samples byte by byte, adds ready-made TIFF fixtures, plants them at sector
 * starts in an image of random bytes, and checks what the carver makes of them. RawImage remembers
 * the sector at which each sample landed. From there two routes are tested: CarveImage scans the
 * whole image with the shipped type table, while Direct calls one RawFileSys validator at a known
 * sector. The last test also feeds the samples, cut and mutated, to RunTiffValidators in memory.
 * The random bytes come from fixed seeds, so a failure repeats.
 */
#include "CarvingPass.h"
#include "TestSupport.h"
#include "TiffBytes.h"
#include "TiffFuzzInput.h"

#include "recovery/fs/carving/RawFileSys.h"
#include "recovery/fs/carving/WindowReader.h"

#include <QFile>
#include <QMap>
#include <QRandomGenerator>

#include <atomic>
#include <functional>

#include <gtest/gtest.h>

namespace {

constexpr quint32 kSector = 512;

QByteArray Noise(int size, quint32 seed)
{
    QByteArray bytes(size, 0);
    QRandomGenerator gen(seed);
    for (char& c : bytes)
        c = static_cast<char>(gen.generate());
    return bytes;
}

QByteArray Be32(quint32 v)
{
    QByteArray b(4, 0);
    qToBigEndian(v, b.data());
    return b;
}

// A file that can't be opened gives an empty array, just as an empty file does, so the tests that
// use this assert that the sample isn't empty.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Samples written one after another into an image of random bytes, each at a
// sector start with random sectors between them.
struct RawImage {
    QString path;
    QByteArray bytes;
    QMap<QString, quint64> sectorOf;

    RawImage(const TempDir& dir, const QMap<QString, QByteArray>& samples, quint32 seed)
        : path(dir.file(QStringLiteral("raw-%1.img").arg(seed)))
    {
        bytes = Noise(16 * kSector, seed);
        for (auto it = samples.begin(); it != samples.end(); ++it) {
            sectorOf[it.key()] = bytes.size() / kSector;
            bytes += it.value();
            ++seed;
            // The first term fills up the sample's last sector and is 0 when the sample ends on a
            // boundary; the second adds 3 to 7 whole sectors. A 24096-byte sample ends 32 bytes
            // into a sector, so it gets 480 bytes plus those sectors, and the next sample starts
            // on a boundary again.
            bytes += Noise((kSector - bytes.size() % kSector) % kSector + kSector * (3 + seed % 5), seed);
        }
        QFile out(path);
        if (out.open(QIODevice::WriteOnly))
            out.write(bytes);
    }
};

// Calls validators without a scan around them. Members are built in declaration order and raw is
// handed reader and stop, so both must stay declared above it. A test sets stop to request a halt.
struct Direct {
    explicit Direct(const QString& path) : reader(kSector), raw(reader, stop) { reader.Open(path); }
    WindowReader reader;
    std::atomic<quint8> stop{0};
    RawFileSys raw;
    tagNTDIR entry;
    quint8 skip = 0;
};

using E = TiffBytes::Entry;

// Nikon: the maker note's own TIFF header, its quality text and preview directory.
QByteArray Nikon(const char* quality)
{
    TiffBytes t(false, 24096);
    t.Directory(8, {t.Text(0x010F, 200, "NIKON CORPORATION"), t.Text(0x0110, 230, "NIKON D70"),
                    t.Text(0x0132, 250, "2009:05:17 14:03:21"), E{0x014A, kLong, 1, 400},
                    E{0x8769, kLong, 1, 500}});
    t.Directory(400, {E{0x0100, kLong, 1, 3008}, E{0x0101, kLong, 1, 2000}, E{0x0111, kLong, 1, 4096},
                      E{0x0117, kLong, 1, 20000}});
    t.Directory(500, {E{0x927C, kUndefined, 300, 600}});
    t.Put(600, QByteArray("Nikon\0\2\x10\0\0II\x2A\0\x08\0\0\0", 18));
    // Maker-note offsets count from its TIFF header at 610.
    t.Put(710, quality);
    // Counted from 610, offset 100 is the quality text at 710 and 200 the preview directory at
    // 810; offset 300 in that directory is the JPEG start at 910.
    t.Directory(618, {E{0x0004, 2, 8, 100}, E{0x0011, kLong, 1, 200}});
    t.Directory(810, {E{0x0201, kLong, 1, 300}, E{0x0202, kLong, 1, 1000}});
    t.Put(910, QByteArray("\xFF\xD8\xFF\xDB", 4));
    return t.bytes;
}

// Canon CR2: strip end, the appended block at X of Y bytes and a "CANON " trailer.
QByteArray Cr2(quint32 blockAt, quint32 blockSize, bool trailer)
{
    // The 16-byte header points to the first directory at 16 and, with its last four bytes, to the
    // one at 700 (0x2BC). The strip there ends at 6000 + 3000 = 9000, which is where the trailer
    // is put.
    TiffBytes t(false, 9200, QByteArray("II\x2A\0\x10\0\0\0CR\2\0\xBC\2\0\0", 16));
    t.Directory(16, {t.Text(0x010F, 300, "Canon"), t.Text(0x0110, 320, "Canon EOS 5D"), E{0x0111, kLong, 1, 5000},
                     E{0x0117, kLong, 1, 1000}, E{0x8769, kLong, 1, 400}}, 800);
    t.Directory(400, {E{0x927C, kUndefined, 100, 500}, E{0xA002, kLong, 1, 4368}, E{0xA003, kLong, 1, 2912}});
    t.Directory(500, {E{0x0015, kLong, 1, 0}, E{0x0083, kLong, 1, blockAt}});
    // Overwrites the value of the first maker-note entry in place: 2 bytes of entry count, then 8
    // bytes of tag, type and count, put it at 510. It is stored big-endian although the file is
    // little-endian.
    t.Put(500 + 2 + 8, Be32(blockSize));
    t.Directory(700, {E{0x0111, kLong, 1, 6000}, E{0x0117, kLong, 1, 3000}});
    t.Directory(800, {E{0x0201, kLong, 1, 7000}, E{0x0202, kLong, 1, 500}});
    if (trailer) {
        t.Put(9000, "CANON ");
        t.Put(9024, Be32(100));
    }
    return t.bytes;
}

// Without version, tag 0xC613 takes the place of 0xC612, a near miss that CheckDng must refuse.
// The variant without subIfds ignores version and has 0xC612 in any case; its directory at 600 is
// still written, but nothing points to it.
QByteArray Dng(bool version, bool subIfds)
{
    TiffBytes t(false, 12048);
    if (subIfds)
        t.Directory(8, {t.Text(0x010F, 300, "Adobe"), t.Text(0x0110, 320, "Test DNG"), E{0x014A, kLong, 1, 600},
                        E{static_cast<quint16>(version ? 0xC612 : 0xC613), 1, 4, 0x00000401}});
    else
        t.Directory(8, {t.Text(0x010F, 300, "Adobe"), t.Text(0x0110, 320, "Test DNG"),
                        E{0x02BC, 1, 50, 400}, E{0xC612, 1, 4, 0x00000401}});
    t.Directory(600, {E{0x0111, kLong, 1, 2048}, E{0x0117, kLong, 1, 10000}});
    return t.bytes;
}

// Both variants carry the directories at 300 and 400, but the first directory links to just one of
// them: 400 with subIfds, through 0x014A, or 300 without, through 0x8769.
QByteArray Sony(const QByteArray& model, bool subIfds)
{
    TiffBytes t(false, 10048);
    if (subIfds)
        t.Directory(8, {t.Text(0x010F, 200, "SONY"), t.Text(0x0110, 210, model), E{0x014A, kLong, 1, 400},
                        E{0x0201, kLong, 1, 1000}, E{0x0202, kLong, 1, 200}});
    else
        t.Directory(8, {t.Text(0x010F, 200, "SONY"), t.Text(0x0110, 210, model), E{0x0117, kLong, 1, 5000},
                        E{0x8769, kLong, 1, 300}});
    t.Directory(300, {E{0x927C, kUndefined, 1000, 700}});
    t.Directory(400, {E{0x0111, kLong, 1, 2048}, E{0x0117, kLong, 1, 8000}});
    return t.bytes;
}

// Byte counts before offsets: the file still ends at their sum.
QByteArray Mamiya()
{
    TiffBytes t(true, 8024);
    t.Directory(8, {t.Text(0x010F, 200, "Mamiya"), t.Text(0x0110, 210, "ZD"), E{0x014A, kLong, 1, 400}});
    // Here the 0x014A value leads to an offset, not straight to a directory: position 400 holds
    // 500, where the directory starts.
    t.U32(400, 500);
    // A big-endian SHORT fills the first two bytes of the four-byte value field, hence the shift
    // by 16.
    t.Directory(500, {E{0x0100, kShort, 1, 3000u << 16}, E{0x0101, kShort, 1, 2000u << 16},
                      E{0x0117, kLong, 1, 7000}, E{0x0111, kLong, 1, 1024}});
    return t.bytes;
}

QByteArray Leaf()
{
    TiffBytes t(true, 11048);
    t.Directory(8, {E{0x0100, kLong, 1, 4080}, E{0x0101, kLong, 1, 5440}, E{0x0145, kLong, 1, 9000},
                    E{0x0144, kLong, 1, 2048}, E{0x8606, kUndefined, 700, 600}});
    // Packets follow one another without padding: a 52-byte header with the data size at 48, then
    // the data. So 600 + 52 + 20 = 672 and 672 + 52 + 10 = 734 are the next packets, and the third
    // one's data, the 300-byte preview, start at 734 + 52 = 786.
    t.Put(600, QByteArray("PKTS\0\0\0\1camera_profile", 22));
    t.U32(648, 20);
    t.Put(672, "PKTS");
    t.U32(720, 10);
    t.Put(734, "PKTS");
    t.U32(782, 300);
    t.Put(786, QByteArray("\xFF\xD8\xFF\xE0", 4));
    return t.bytes;
}

QByteArray Panasonic()
{
    // The header has "U" (0x55) where a plain TIFF has 0x2A; the first directory is still at 8.
    TiffBytes t(false, 8048, QByteArray("IIU\0\x08\0\0\0", 8));
    t.Directory(8, {E{0x0002, kShort, 1, 3000}, E{0x0003, kShort, 1, 2000}, E{0x002E, kUndefined, 400, 1000},
                    t.Text(0x010F, 200, "Panasonic"), t.Text(0x0110, 220, "DMC-G1"), E{0x0117, kLong, 1, 6000},
                    E{0x0111, kLong, 1, 2048}});
    t.Put(1000, QByteArray("\xFF\xD8\xFF\xE1", 4));
    return t.bytes;
}

// Minolta: a PRD block sizes the image; a TTW block holds a big-endian TIFF.
QByteArray Mrw(quint32 area, quint16 height, quint16 width, quint8 bits)
{
    // The 512 bytes hold just the headers. The expected lengths are worked out from area, height,
    // width and bits, and run past the sample into whatever lies behind it.
    TiffBytes t(true, 512, QByteArray("\0MRM", 4));
    t.U32(4, area);
    t.Put(8, QByteArray("\0PRD", 4));
    t.U32(12, 24);
    // Height comes before width, here and in the parameters: Mrw(200, 2000, 3008, 0) is an image
    // 3008 pixels wide.
    t.U16(8 + 16, height);
    t.U16(8 + 18, width);
    t.Put(8 + 24, QByteArray(1, static_cast<char>(bits)));
    t.Put(40, QByteArray("\0TTW", 4));
    t.U32(44, 200);
    t.Put(48, QByteArray("MM\0\x2A\0\0\0\x08", 8));
    // Texts count from the TIFF structure at 48.
    t.Directory(56, {E{0x010F, 2, 8, 100}, E{0x0132, 2, 20, 120}});
    t.Put(148, QByteArray("MINOLTA\0", 8));
    t.Put(168, QByteArray("2005:01:02 03:04:05\0", 20));
    return t.bytes;
}

class RawCarving : public ::testing::Test
{
protected:
    TempDir dir;
};

// Plain TIFFs written by ImageMagick, libtiff and exiftool amid random bytes:
// found by the shipped table at their sectors with their exact lengths.
TEST_F(RawCarving, PlainTiffsAmidRandomBytes)
{
    QMap<QString, QByteArray> samples;
    for (const char* name : {"tiff-le.tiff", "tiff-strips.tiff", "tiff-be.tiff", "tiff-named.tiff"})
        samples[name] = ReadAll(FixturePath(name));
    const RawImage image(dir, samples, 21);
    const QList<CarvedFind> finds = CarveImage(image.path, FileTypesFrom(QStringLiteral(SALVORA_HEADER_FILE)));
    for (auto it = samples.begin(); it != samples.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        ASSERT_FALSE(it.value().isEmpty());
        const auto f = std::find_if(finds.begin(), finds.end(),
                                    [&](const CarvedFind& c) { return c.sector == image.sectorOf[it.key()]; });
        ASSERT_NE(f, finds.end());
        EXPECT_EQ(f->length, static_cast<quint64>(it.value().size()));
        EXPECT_EQ(f->extension, QStringLiteral("TIFF"));
    }
    const quint64 named = image.sectorOf["tiff-named.tiff"];
    const auto f = std::find_if(finds.begin(), finds.end(), [&](const CarvedFind& c) { return c.sector == named; });
    ASSERT_NE(f, finds.end());
    EXPECT_EQ(f->title, QStringLiteral("(2010-05-12 10-22-33)NIKON D70-300x200-%1").arg(named));
    EXPECT_STREQ(reinterpret_cast<const char*>(f->entry.reserved106), "20100512102233");
}

// Camera raws laid out by hand: each validator's length, previews and name,
// and the near misses it must refuse.
TEST_F(RawCarving, CameraRawsLaidOutByHand)
{
    const QMap<QString, QByteArray> samples{
        {"nikon", Nikon("RAW    ")},       {"nikon-fine", Nikon("FINE   ")},
        {"cr2-trailer", Cr2(0, 0, true)},  {"cr2-block", Cr2(9500, 2000, false)},
        {"dng", Dng(true, true)},          {"dng-no-version", Dng(false, true)},
        {"dng-xmp", Dng(true, false)},     {"srf", Sony("DSC-R1", false)},
        {"arw", Sony("DSLR-A100", true)},  {"mamiya", Mamiya()},
        {"leaf", Leaf()},                  {"panasonic", Panasonic()},
        {"mrw", Mrw(200, 2000, 3008, 0)},  {"mrw-huge", Mrw(200, 65535, 65535, 16)},
        // Last in the image: its capped block area reads to the end of the source.
        {"zmrw-area-4g", Mrw(0xFFFFFFF0u, 2000, 3008, 12)},
    };
    const RawImage image(dir, samples, 22);
    Direct d(image.path);
    using Check = std::function<bool(quint64)>;
    RawFileSys& r = d.raw;
    tagNTDIR* e = &d.entry;
    const QMap<QString, Check> checks{
        {"nikon", [&](quint64 s) { return r.CheckNikonNef(e, s); }},
        {"cr2", [&](quint64 s) { return r.CheckCanonCr2(e, s); }},
        {"dng", [&](quint64 s) { return r.CheckDng(e, s); }},
        {"srf", [&](quint64 s) { return r.CheckSonySrf(e, s); }},
        {"arw", [&](quint64 s) { return r.CheckSonyArw(e, s); }},
        {"mamiya", [&](quint64 s) { return r.CheckMamiyaMos(e, s); }},
        {"leaf", [&](quint64 s) { return r.CheckLeafMos(e, s); }},
        {"panasonic", [&](quint64 s) { return r.CheckPanasonicRaw(e, s, &d.skip); }},
        {"mrw", [&](quint64 s) { return r.CheckMinoltaMrw(e, s); }},
    };
    // A refused row stops after the accepted test, so its length, previews and title aren't
    // compared. Previews are pairs of offset and length. The preview length has 32 bits, so that
    // of a huge file is cut: 200 + 8 + 65535 x 65535 x 2 = 8589672658 is expected as 4294705362.
    const struct {
        const char* sample;
        const char* check;
        bool accepted;
        quint64 length;
        quint32 preview1[2];
        quint32 preview2[2];
        const char* title;   // %1: the sector
    } cases[] = {
        {"nikon", "nikon", true, 24096, {910, 1000}, {0, 0}, "(2009-05-17 14-03-21)NIKON CORPORATION NIKON D70-3008x2000-%1"},
        {"nikon-fine", "nikon", false, 0, {0, 0}, {0, 0}, ""},
        {"dng", "nikon", false, 0, {0, 0}, {0, 0}, ""},
        {"cr2-trailer", "cr2", true, 9000 + 100 + 92, {5000, 1000}, {7000, 500}, "Canon Canon EOS 5D-4368x2912-%1"},
        {"cr2-block", "cr2", true, 9500 + 2000, {5000, 1000}, {7000, 500}, "Canon Canon EOS 5D-4368x2912-%1"},
        {"nikon", "cr2", false, 0, {0, 0}, {0, 0}, ""},
        {"dng", "dng", true, 2048 + 10000, {0, 12048}, {0, 0}, "Adobe Test DNG-%1"},
        {"dng-no-version", "dng", false, 0, {0, 0}, {0, 0}, ""},
        // No raw directory: the end of IFD0 and its next-directory field, then the XMP packet behind it.
        {"dng-xmp", "dng", true, 8 + 12 * 4 + 6 + 50, {0, 8 + 12 * 4 + 6 + 50}, {0, 0}, "Adobe Test DNG-%1"},
        // The raw data follow the maker note: its position and size plus the strip's byte count.
        {"srf", "srf", true, 700 + 1000 + 5000, {0, 6700}, {0, 0}, "SONY DSC-R1-%1"},
        {"srf", "arw", false, 0, {0, 0}, {0, 0}, ""},
        {"arw", "arw", true, 2048 + 8000, {1000, 200}, {0, 0}, "SONY DSLR-A100-%1"},
        {"arw", "srf", false, 0, {0, 0}, {0, 0}, ""},
        {"mamiya", "mamiya", true, 1024 + 7000, {0, 8024}, {0, 0}, "Mamiya ZD-3000x2000-%1"},
        {"leaf", "leaf", true, 2048 + 9000, {786, 300}, {0, 0}, "4080x5440-%1"},
        {"panasonic", "panasonic", true, 2048 + 6000, {1000, 400}, {0, 0}, "Panasonic DMC-G1-3000x2000-%1"},
        // Bits 0 count as 12: 3008 x 2000 x 12 / 8 bytes behind the 8-byte header and the block area.
        {"mrw", "mrw", true, 200 + 8 + 9024000, {0, 9024208}, {0, 0}, "(2005-01-02 03-04-05)MINOLTA-3008x2000-%1"},
        {"mrw-huge", "mrw", true, 200 + 8 + 65535ull * 65535 * 2, {0, static_cast<quint32>(200 + 8 + 65535ull * 65535 * 2)}, {0, 0}, "(2005-01-02 03-04-05)MINOLTA-%1"},
        {"zmrw-area-4g", "mrw", true, 0xFFFFFFF0ull + 8 + 9024000, {0, static_cast<quint32>(0xFFFFFFF0ull + 8 + 9024000)}, {0, 0}, "(2005-01-02 03-04-05)MINOLTA-3008x2000-%1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sample) + " by " + c.check);
        // Both maps are const, so a name missing from sectorOf gives sector 0, and one missing
        // from checks gives an empty function, which throws when called. A new row needs names
        // that are in both.
        const quint64 sector = image.sectorOf[c.sample];
        // The rows share one RawFileSys and one entry. Without this, a title left by the row
        // before could pass for this row's.
        r.strCarvedTitle.clear();
        d.skip = 0;
        // Acceptance takes a true return and a length: a validator that returns true but leaves
        // llSize at 0 counts as refusing the file.
        const bool accepted = checks[c.check](sector) && e->llSize != 0;
        ASSERT_EQ(accepted, c.accepted);
        if (!accepted)
            continue;
        EXPECT_EQ(e->llSize, c.length);
        EXPECT_EQ(e->dwImage1Offset, c.preview1[0]);
        EXPECT_EQ(e->dwImage1Length, c.preview1[1]);
        EXPECT_EQ(e->dwImage2Offset, c.preview2[0]);
        EXPECT_EQ(e->dwImage2Length, c.preview2[1]);
        EXPECT_EQ(r.strCarvedTitle, QString::fromLatin1(c.title).arg(sector));
    }
    EXPECT_EQ(d.skip, 0);
    r.strCarvedTitle.clear();
    ASSERT_TRUE(r.CheckPanasonicRaw(e, image.sectorOf["panasonic"], &d.skip));
    EXPECT_EQ(d.skip, 1);
    // The Panasonic sample has no 0x0132 date, so the entry, last used for a dated Minolta sample,
    // must end up without one.
    EXPECT_STREQ(reinterpret_cast<const char*>(e->reserved106), "");

    // A stop request before the identity test refuses the file.
    d.stop = 1;
    // Both samples passed these same checks in the table above, so a refusal here comes from the
    // stop request.
    EXPECT_FALSE(r.CheckNikonNef(e, image.sectorOf["nikon"]));
    EXPECT_FALSE(r.CheckDng(e, image.sectorOf["dng"]));
}

// Through the shipped table, each raw goes to its own validator, not to the
// TIFF one or another maker's.
TEST_F(RawCarving, ShippedTableRoutesRawsToTheirValidators)
{
    const QMap<QString, QByteArray> samples{
        {"nikon", Nikon("RAW    ")}, {"cr2", Cr2(0, 0, true)}, {"dng", Dng(true, true)},
        {"arw", Sony("DSLR-A100", true)}, {"mamiya", Mamiya()}, {"mrw", Mrw(200, 20, 30, 0)},
    };
    const QMap<QString, QString> extension{{"nikon", "NEF"}, {"cr2", "CR2"}, {"dng", "DNG"},
                                           {"arw", "ARW"},   {"mamiya", "MOS"}, {"mrw", "MRW"}};
    const RawImage image(dir, samples, 23);
    const QList<CarvedFind> finds = CarveImage(image.path, FileTypesFrom(QStringLiteral(SALVORA_HEADER_FILE)));
    for (auto it = samples.begin(); it != samples.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const auto f = std::find_if(finds.begin(), finds.end(),
                                    [&](const CarvedFind& c) { return c.sector == image.sectorOf[it.key()]; });
        ASSERT_NE(f, finds.end());
        EXPECT_EQ(f->extension, extension[it.key()]);
    }
}

// The fuzz entry point over a small corpus: every sample above and the plain
// TIFFs, cut short and with directory fields overwritten by extreme values.
// Run under the sanitizers, any read outside a buffer or a hang fails it.
TEST_F(RawCarving, DamagedDirectoriesStayInsideTheirBuffers)
{
    QList<QByteArray> corpus{Nikon("RAW"),  Cr2(0, 0, true), Cr2(9500, 2000, false), Dng(true, true),
                             Dng(true, false), Sony("DSC-R1", false), Sony("DSLR-A100", true), Mamiya(),
                             Leaf(), Panasonic(), Mrw(200, 2000, 3008, 0)};
    for (const char* name : {"tiff-le.tiff", "tiff-strips.tiff", "tiff-be.tiff", "tiff-named.tiff"})
        corpus << ReadAll(FixturePath(name));
    // Directories that lead back to themselves.
    TiffBytes loop(false, 512);
    loop.Directory(8, {E{0x0111, kLong, 1, 8}, E{0x0117, kLong, 1, 100}}, 8);
    corpus << loop.bytes;
    TiffBytes many(true, 600);
    // As an entry count, 65535 entries of 12 bytes would need 786420 bytes; the buffer has 600.
    many.U16(8, 0xFFFF);
    corpus << many.bytes;

    const quint32 extremes[] = {0, 1, 0x7FFFFFFF, 0xFFFFFFF0, 0xFFFFFFFF};
    // One generator serves the whole corpus, so a sample added in the middle changes the mutants
    // of the samples after it.
    QRandomGenerator gen(32);
    for (const QByteArray& seed : corpus) {
        ASSERT_FALSE(seed.isEmpty());
        // The cuts leave the bare 8-byte header, fall on both sides of a sector end, or land
        // further in. A cut longer than the sample runs it whole.
        for (const int cut : {8, 100, 511, 512, 1000, int(seed.size() / 2)})
            RunTiffValidators(reinterpret_cast<const uint8_t*>(seed.constData()), std::min(cut, int(seed.size())));
        for (int m = 0; m < 40; ++m) {
            QByteArray mutant = seed;
            // Overwrites start in the first 2048 bytes, where the hand-made directories lie.
            // Taking 4 off the size keeps the four-byte write inside a short sample: with 512
            // bytes, the last possible start is 507 and the write ends at byte 510.
            const int span = std::min(2048, int(mutant.size()) - 4);
            for (int k = 1 + gen.bounded(8); k > 0; --k) {
                // Two times in three this is an extreme, otherwise any 32-bit value. The position
                // isn't aligned, so a write may straddle two fields, and big-endian samples read
                // the bytes in reverse: 1 becomes 0x01000000.
                const quint32 v = gen.bounded(3) ? extremes[gen.bounded(5)] : gen.generate();
                qToLittleEndian(v, mutant.data() + gen.bounded(span));
            }
            RunTiffValidators(reinterpret_cast<const uint8_t*>(mutant.constData()), mutant.size());
        }
    }

    // A chain that points back at its own directory ends, with no length.
    const QMap<QString, QByteArray> samples{{"loop", loop.bytes}};
    const RawImage image(dir, samples, 24);
    Direct d(image.path);
    EXPECT_FALSE(d.raw.CheckTiff(&d.entry, image.sectorOf["loop"]));
}

} // namespace
