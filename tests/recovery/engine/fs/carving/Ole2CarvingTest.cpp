#include "CarvingPass.h"
#include "ExpectedFind.h"
#include "TestSupport.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

constexpr quint32 kFree = 0xFFFFFFFF;
constexpr quint32 kEnd = 0xFFFFFFFE;
constexpr quint32 kFat = 0xFFFFFFFD;
constexpr quint32 kDifat = 0xFFFFFFFC;

// A compound file laid out by hand: the header, the FAT in sector 0, the
// directory in sector `dirSector` with the given entry names, `sectors` in all.
struct Compound {
    quint32 unit = 512;
    QList<quint32> fat;
    quint32 dirSector = 1;
    QList<QByteArray> names;
    int sectors = 2;
    quint32 fatSectors = 1;

    QByteArray Bytes() const
    {
        QByteArray f(static_cast<int>(unit) * (sectors + 1), 0);
        char* b = f.data();
        std::memcpy(b, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
        qToLittleEndian<quint16>(0x3E, b + 0x18);
        qToLittleEndian<quint16>(unit == 4096 ? 4 : 3, b + 0x1A);
        qToLittleEndian<quint16>(0xFFFE, b + 0x1C);
        qToLittleEndian<quint16>(unit == 4096 ? 12 : 9, b + 0x1E);
        qToLittleEndian<quint16>(6, b + 0x20);
        qToLittleEndian<quint32>(fatSectors, b + 0x2C);
        qToLittleEndian<quint32>(dirSector, b + 0x30);
        qToLittleEndian<quint32>(4096, b + 0x38);
        qToLittleEndian<quint32>(kEnd, b + 0x3C);
        qToLittleEndian<quint32>(kEnd, b + 0x44);
        qToLittleEndian<quint32>(0, b + 0x4C);
        for (int i = 1; i < 109; ++i)
            qToLittleEndian<quint32>(kFree, b + 0x4C + 4 * i);
        for (int i = 0; i < static_cast<int>(unit / 4); ++i)
            qToLittleEndian<quint32>(i < fat.size() ? fat[i] : kFree, b + unit + 4 * i);
        for (int i = 0; i < names.size(); ++i) {
            char* entry = b + unit * (dirSector + 1) + 128 * i;
            for (int c = 0; c < names[i].size(); ++c)
                entry[2 * c] = names[i][c];
        }
        return f;
    }
};

// FAT, directory, three sectors of one stream.
Compound WordFile(quint32 unit)
{
    Compound c;
    c.unit = unit;
    c.fat = {kFat, kEnd, 3, 4, kEnd};
    c.names = {"Root Entry", "WordDocument"};
    c.sectors = 5;
    return c;
}

QList<CarvedFind> Carve(const TempDir& dir, const QList<QByteArray>& samples, std::initializer_list<int> ids,
                        PlacedSamples* placed, quint32 sectorSize = 512)
{
    // The longest length expected: a type's average size, 20 MiB.
    *placed = PlaceSamples(dir.file("ole2.img"), samples, 71, sectorSize, 20 << 20);
    return CarveImage(placed->path, ShippedTypes(ids), sectorSize);
}

} // namespace

// Office files of the two writers amid random bytes: typed by their streams,
// sized by their FAT as far as the last FAT sector's used entries reach.
TEST(Ole2Carving, OfficeSamplesAreTypedAndSizedByTheirFat)
{
    const struct {
        const char* sample;
        const char* extension;
        quint64 length;   // 0: the file's size
    } cases[] = {
        {"lo-doc.doc", "DOC", 0},
        {"lo-sheet.xls", "XLS", 0},
        // Its last FAT sector is all links: no end can be seen.
        {"lo-slides.ppt", "PPT", 20971520},
        {"gsf-word.ole", "DOC", 0},
        // DIFAT sectors: its last FAT sector marks the DIFAT sector, the
        // file's last, used.
        {"gsf-big.ole", "XLS", 0},
    };
    QList<QByteArray> samples;
    for (const auto& c : cases) {
        samples << DocSample(c.sample);
        ASSERT_FALSE(samples.last().isEmpty()) << "missing sample " << c.sample << " (run the fixtures)";
    }
    TempDir dir;
    PlacedSamples placed;
    const QList<CarvedFind> finds = Carve(dir, samples, {}, &placed);
    for (int i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(cases[i].sample);
        const CarvedFind* f = FindAtSector(finds, placed.sectors[i]);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->typeId, 71);
        EXPECT_EQ(f->extension, QLatin1String(cases[i].extension));
        EXPECT_EQ(f->length, cases[i].length ? cases[i].length : static_cast<quint64>(samples[i].size()));
    }
}

// Hand-laid compound files: the FAT rules, the stream names and the sector size.
TEST(Ole2Carving, LayoutRules)
{
    Compound v4 = WordFile(4096);
    Compound pictures = WordFile(512);
    pictures.names = {"Root Entry", "Pictures", "WordDocument"};
    Compound noRoot = WordFile(512);
    noRoot.names = {"Something", "WordDocument"};
    Compound dirIsFat = WordFile(512);
    dirIsFat.dirSector = 0;
    dirIsFat.names.clear();
    Compound allLinks = WordFile(512);
    allLinks.fat.clear();
    for (quint32 i = 0; i < 128; ++i)
        allLinks.fat << i + 1;
    Compound workbook = WordFile(512);
    workbook.names = {"Root Entry", "Workbook"};

    const struct {
        const char* what;
        QByteArray bytes;
        quint64 length;   // 0: not carved
        const char* extension;
    } cases[] = {
        {"512-byte sectors", WordFile(512).Bytes(), 6 * 512, "DOC"},
        {"4096-byte sectors (version 4)", v4.Bytes(), 6 * 4096, "DOC"},
        {"first name found wins", pictures.Bytes(), 6 * 512, "PPT"},
        {"workbook stream", workbook.Bytes(), 6 * 512, "XLS"},
        {"no root entry", noRoot.Bytes(), 0, ""},
        {"directory at the FAT's offset", dirIsFat.Bytes(), 0, ""},
        {"FAT full of links", allLinks.Bytes(), 20971520, "DOC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        PlacedSamples placed;
        const QList<CarvedFind> finds = Carve(dir, {c.bytes}, {71}, &placed);
        const CarvedFind* f = FindAtSector(finds, placed.sectors[0]);
        if (c.length == 0) {
            EXPECT_EQ(f, nullptr);
            continue;
        }
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->length, c.length);
        EXPECT_EQ(f->extension, QLatin1String(c.extension));
    }
}

// On 4096-byte device sectors a FAT that does not start a device sector is
// still read as the FAT.
TEST(Ole2Carving, LargeDeviceSectors)
{
    TempDir dir;
    PlacedSamples placed;
    const QByteArray doc = DocSample("lo-doc.doc");
    ASSERT_FALSE(doc.isEmpty()) << "missing sample lo-doc.doc (run the fixtures)";
    const QList<CarvedFind> finds = Carve(dir, {doc}, {71}, &placed, 4096);
    const CarvedFind* f = FindAtSector(finds, placed.sectors[0]);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->length, static_cast<quint64>(doc.size()));
}

// Applications named by their first directory entries get the size the FAT
// can describe: 64 KiB for each FAT sector, plus the header.
TEST(Ole2Carving, ApplicationDocuments)
{
    const auto named = [](QList<QByteArray> names) {
        Compound c = WordFile(512);
        c.names = names;
        c.fatSectors = 3;
        return c.Bytes();
    };
    const struct {
        int typeId;
        QByteArray bytes;
        bool found;
    } cases[] = {
        {166, named({"Root Entry", "PageMaker"}), true},
        {166, named({"Root Entry", "Other"}), false},
        {159, named({"Root Entry", "Other", "Other", "Perfect"}), true},
        {159, named({"Root Entry", "SlideS"}), true},
        {159, named({"Root Entry", "Other"}), false},
        {75, named({"Root Entry", "Contents"}), true},
        {75, named({"Root Entry", "Content"}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typeId);
        TempDir dir;
        PlacedSamples placed;
        const QList<CarvedFind> finds = Carve(dir, {c.bytes}, {c.typeId}, &placed);
        const CarvedFind* f = FindAtSector(finds, placed.sectors[0]);
        ASSERT_EQ(f != nullptr, c.found);
        if (f) {
            EXPECT_EQ(f->length, 197120u);
        }
    }
}

// A compound file too large for the header's list of FAT sectors: 241 FAT
// sectors (sectors 0-240), two DIFAT sectors apart from each other (241 and
// 30790), the directory at 243 and a one-sector stream at 30800, the last
// sector. The file ends after it, wherever the DIFAT sectors lie.
TEST(Ole2Carving, DifatChainToTheLastFatSector)
{
    constexpr quint32 fatSectors = 241;
    constexpr quint32 lastSector = 30800;
    QByteArray f(512 * (lastSector + 2), 0);
    char* b = f.data();
    const auto put = [&](quint64 offset, quint32 v) { qToLittleEndian<quint32>(v, b + offset); };
    const auto sectorAt = [](quint32 n) { return 512ull * (n + 1); };
    std::memcpy(b, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    qToLittleEndian<quint16>(0x3E, b + 0x18);
    qToLittleEndian<quint16>(3, b + 0x1A);
    qToLittleEndian<quint16>(0xFFFE, b + 0x1C);
    qToLittleEndian<quint16>(9, b + 0x1E);
    qToLittleEndian<quint16>(6, b + 0x20);
    put(0x2C, fatSectors);
    put(0x30, 243);
    put(0x38, 4096);
    put(0x3C, kEnd);
    put(0x44, 241);
    put(0x48, 2);
    for (quint32 i = 0; i < 109; ++i)
        put(0x4C + 4 * i, i);
    // The DIFAT sectors: FAT sectors 109-235, then 236-240, chained.
    for (quint32 i = 0; i < 128; ++i) {
        put(sectorAt(241) + 4 * i, i < 127 ? 109 + i : 30790);
        put(sectorAt(30790) + 4 * i, i < 5 ? 236 + i : i == 127 ? kEnd : kFree);
    }
    // The FAT: every entry free but the FAT, DIFAT, directory and stream sectors.
    for (quint32 s = 0; s < 128 * fatSectors; ++s) {
        quint32 v = kFree;
        if (s < fatSectors)
            v = kFat;
        else if (s == 241 || s == 30790)
            v = kDifat;
        else if (s == 243 || s == lastSector)
            v = kEnd;
        put(sectorAt(s / 128) + 4 * (s % 128), v);
    }
    const char* names[] = {"Root Entry", "Workbook"};
    for (int e = 0; e < 2; ++e) {
        for (int c = 0; names[e][c]; ++c)
            b[sectorAt(243) + 128 * e + 2 * c] = names[e][c];
    }

    TempDir dir;
    PlacedSamples placed;
    const QList<CarvedFind> finds = Carve(dir, {f}, {71}, &placed);
    const CarvedFind* found = FindAtSector(finds, placed.sectors[0]);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->length, static_cast<quint64>(f.size()));
    EXPECT_EQ(found->extension, QLatin1String("XLS"));
}
