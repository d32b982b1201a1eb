#include "CarvingPass.h"
#include "TestSupport.h"

#include "recovery/engine/fs/carving/CarvingTypeTable.h"
#include "recovery/engine/fs/carving/RawFileSys.h"
#include "recovery/engine/fs/carving/SignatureDispatch.h"
#include "recovery/engine/fs/carving/WindowReader.h"

#include <QFile>
#include <QRandomGenerator>

#include <atomic>
#include <cstring>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(CarvingFrame, ByteOrderReadsAndSizes)
{
    const quint8 ffFe[] = {0xFF, 0xFE};
    EXPECT_EQ(RawFileSys::ReadUInt16(ffFe, 1), -2);
    EXPECT_EQ(RawFileSys::ReadUInt16(ffFe, 0), -257);
    const quint8 word[] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(RawFileSys::ReadUInt32(word, 1), 0x12345678u);
    EXPECT_EQ(RawFileSys::ReadUInt32(word, 0), 0x78563412u);

    tagNTDIR entry;
    EXPECT_TRUE(RawFileSys::SetAverageSize(&entry, 4194304));
    EXPECT_EQ(entry.llSize, 4ull << 30);
    EXPECT_EQ(entry.dwImage1Offset, 0u);
    EXPECT_EQ(entry.dwImage1Length, 0u);

    const struct {
        quint32 seconds;
        const char* text;
    } durations[] = {{0, ""}, {59, "00:00:59"}, {61, "00:01:01"}, {3599, "00:59:59"}, {3600, "01:00:00"},
                     {36005, "10:00:05"}, {86400, "24:00:00"}, {360000, "100:00:00"}};
    for (const auto& d : durations)
        EXPECT_EQ(RawFileSys::FormatDuration(d.seconds), QLatin1String(d.text)) << d.seconds;
}

// Every built-in id has its validator; those of formats still to be written
// refuse every sector, and this list says which ones work.
TEST(CarvingFrame, TypeTableNamesEveryBuiltInIdAndPinsTheStubs)
{
    std::set<int> working = {14, 17, 18, 19, 25, 26, 76, 20, 21, 38, 39, 40, 70, 83, 85, 95, 96, 101};
    for (int id = 175; id <= 235; ++id)
        working.insert(id);
    for (int id : {29, 30, 32, 34, 35, 36, 37, 41, 43, 44, 45, 46, 47, 48, 62, 82, 84, 170, 171, 172, 173})
        working.insert(id);
    for (int id : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 22, 23, 24, 27, 28, 102, 150, 169, 174})
        working.insert(id);   // TIFF and camera raws
    // Documents, archives and application data.
    working.insert({31, 71, 72, 74, 75, 77, 78, 79, 80, 81, 86, 87, 88, 89, 90, 91, 92, 93, 94, 97, 98, 99, 100,
                    103, 104, 105, 106, 124, 125, 127, 128, 129, 151, 152, 153, 154, 155, 156, 157, 158, 159,
                    161, 162, 163, 165, 166, 168});
    for (int id = 130; id <= 149; ++id)
        working.insert(id);
    // Video containers, camcorder files and music documents.
    working.insert({33, 42, 49, 59, 60, 61, 63, 64, 65, 66, 67, 68, 69, 126, 160, 164, 167});
    working.insert(73);   // AppleWorks
    for (int id = 107; id <= 123; ++id)
        working.insert(id);   // QuarkXPress A to E
    for (int id = 50; id <= 58; ++id)
        working.insert(id);
    for (int id = 0; id < kBuiltInCarvingTypes; ++id) {
        const CarvingValidator& v = CarvingValidatorFor(static_cast<quint8>(id));
        ASSERT_NE(v.name, nullptr) << id;
        EXPECT_EQ(v.IsStub(), working.count(id) == 0) << id << " " << v.name;
    }
    for (int id = kBuiltInCarvingTypes; id < 256; ++id)
        EXPECT_EQ(CarvingValidatorFor(static_cast<quint8>(id)).name, nullptr) << id;

    const struct {
        int id;
        const char* name;
        CarvingExtra extra;
        int variant;
    } rows[] = {{9, "CheckKodakRaw", CarvingExtra::Variant, 2}, {8, "CheckKodakRaw", CarvingExtra::Variant, 3},
                {60, "CheckMp4", CarvingExtra::Variant, 3},    {48, "CheckAsf", CarvingExtra::Variant, 0},
                {129, "CheckFileMaker", CarvingExtra::Variant, 2}, {92, "CheckZip", CarvingExtra::AverageSize, 0},
                {14, "CheckJpeg", CarvingExtra::Skip, 0},      {76, "CheckPsd", CarvingExtra::Skip, 0},
                {150, "CheckDng", CarvingExtra::None, 0},      {126, "CheckQuickTimeMov", CarvingExtra::Skip, 0},
                // The MP4 record takes the MP4 brands and the M4A record the M4A ones; the
                // "ftypM4V" and "ftyp3g2" records go to the same check, the ISO record takes all.
                {33, "CheckMp4", CarvingExtra::Variant, 0},    {49, "CheckMp4", CarvingExtra::Variant, 1},
                {57, "CheckMp4", CarvingExtra::Variant, 2},    {58, "CheckMp4", CarvingExtra::Variant, 4},
                {59, "CheckMp4", CarvingExtra::Variant, 5},    {56, "CheckQuickTimeMov", CarvingExtra::Skip, 0}};
    for (const auto& r : rows) {
        const CarvingValidator& v = CarvingValidatorFor(static_cast<quint8>(r.id));
        EXPECT_STREQ(v.name, r.name) << r.id;
        EXPECT_EQ(v.extra, r.extra) << r.id;
        EXPECT_EQ(v.variant, r.variant) << r.id;
    }
}

// The indexed lookup gives the matches of a walk over every record, in the
// records' order, with empty signatures and signatures past the held bytes
// never matching. The bytes differ in their high and their low half, so that
// the lookup's coarse set turns pairs away as well as letting them through.
TEST(CarvingFrame, SignatureTableMatchesTheWalkOverEveryRecord)
{
    QRandomGenerator gen(5);
    const char kLetters[] = "abq";
    auto types = std::make_shared<SelectedFileTypes>();
    for (int i = 0; i < 300; ++i) {
        QByteArray sig;
        const int length = gen.bounded(4);
        for (int k = 0; k < length; ++k)
            sig += kLetters[gen.bounded(3)];
        types->records.push_back(TypeRecord(static_cast<quint8>(i), sig, gen.bounded(6)));
    }
    const SignatureTable table(types);
    for (int trial = 0; trial < 2000; ++trial) {
        quint8 bytes[8];
        for (quint8& b : bytes)
            b = static_cast<quint8>(kLetters[gen.bounded(3)]);
        const quint32 held = gen.bounded(9);
        std::vector<int> walk;
        for (int i = 0; i < static_cast<int>(types->records.size()); ++i) {
            const StoredFileType& r = types->records[i];
            if (r.bSignatureLength > 0 && r.dwSignatureOffset + r.bSignatureLength <= held &&
                std::memcmp(bytes + r.dwSignatureOffset, r.Signature, r.bSignatureLength) == 0)
                walk.push_back(i);
        }
        std::vector<int> indexed;
        for (int i = table.NextMatch(bytes, held, -1); i >= 0; i = table.NextMatch(bytes, held, i))
            indexed.push_back(i);
        ASSERT_EQ(indexed, walk) << "trial " << trial;
        EXPECT_EQ(SignatureStartsHere(table, bytes, held), !walk.empty());
    }
}

class Dispatch : public ::testing::Test
{
protected:
    // Sector 2 holds the bytes under test; the sectors after it leave room
    // for the lengths expected (no find is longer than what remains).
    void Write(const QByteArray& sector)
    {
        QByteArray image(24 * 512, 0);
        image.replace(1024, sector.size(), sector);
        QFile f(dir.file("dispatch.img"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(image);
        f.close();
        ASSERT_TRUE(reader.Open(dir.file("dispatch.img")));
        bytes = image.mid(1024, 512);
    }
    bool Match(const SignatureTable& table)
    {
        return MatchSignature(raw, table, reinterpret_cast<const quint8*>(bytes.constData()), 512, 2, &find);
    }

    TempDir dir;
    WindowReader reader{512};
    std::atomic<quint8> stop{0};
    RawFileSys raw{reader, stop};
    QByteArray bytes;
    CarveResult find;
};

// A refusal hands the sector to the next matching record; a zero length is
// no find.
TEST_F(Dispatch, SecondRecordAfterARefusalAndZeroLengthDiscarded)
{
    // "BM" with the reserved words set: no bitmap.
    Write(QByteArray("BMxxxx\1\0", 8));
    const SignatureTable bmpThenUser(TypesOf({TypeRecord(17, "BM", 0, "BMP"), TypeRecord(240, "BMx", 0, "USR", 8)}));
    ASSERT_TRUE(Match(bmpThenUser));
    EXPECT_EQ(find.record->bTypeId, 240);
    EXPECT_EQ(find.extension, QStringLiteral("USR"));
    EXPECT_EQ(find.length, 8192u);

    const SignatureTable zeroAverage(TypesOf({TypeRecord(240, "BM", 0, "USR", 0), TypeRecord(241, "BM", 0, "USR", 4)}));
    EXPECT_FALSE(Match(zeroAverage));

    const SignatureTable refusedOnly(TypesOf({TypeRecord(107, "BM", 0, "QXD")}));   // its validator refuses these bytes
    EXPECT_FALSE(Match(refusedOnly));

    // The state a validator left for the previous sector does not survive.
    raw.strCarvedTitle = QStringLiteral("old");
    raw.bOle2OfficeKind = 1;
    const SignatureTable nothing(TypesOf({TypeRecord(17, "ZZ", 0, "BMP")}));
    EXPECT_FALSE(Match(nothing));
    EXPECT_TRUE(raw.strCarvedTitle.isEmpty());
    EXPECT_EQ(raw.bOle2OfficeKind, 0);
    raw.strCarvedTitle = QStringLiteral("old");
    find.dateDigits = QByteArray(32, 'x');
    find.cameraMovie = true;
    ASSERT_TRUE(Match(bmpThenUser));
    EXPECT_TRUE(find.title.isEmpty());
    EXPECT_TRUE(find.dateDigits.isEmpty());
    EXPECT_FALSE(find.cameraMovie);
}

TEST(CarvingFrame, ExtensionRewrites)
{
    WindowReader reader(512);
    std::atomic<quint8> stop{0};
    RawFileSys raw(reader, stop);
    const struct {
        const char* listed;
        quint8 ole2, openXml, word, excel, powerPoint;
        const char* given;
    } cases[] = {
        {"JPEG, JPG", 0, 0, 0, 0, 0, "JPEG"}, {"MPEG, MPG", 0, 0, 0, 0, 0, "MPEG"},
        {"AIFF, AIF", 0, 0, 0, 0, 0, "AIFF"}, {"MIDI, MID", 0, 0, 0, 0, 0, "MIDI"},
        {"TIFF, TIF", 0, 0, 0, 0, 0, "TIFF"}, {"PNG", 0, 0, 0, 0, 0, "PNG"},
        {"Office", 1, 0, 1, 1, 1, "PPT"},     {"Office", 1, 0, 1, 1, 0, "XLS"},
        {"Office", 1, 0, 1, 0, 0, "DOC"},     {"Office", 0, 1, 0, 1, 0, "XLSX"},
        {"Office", 0, 1, 1, 0, 0, "DOCX"},    {"Office", 1, 1, 0, 0, 1, "PPT"},
        // Without a container or kind flag an Office file still gets a name.
        {"Office", 0, 0, 1, 1, 1, "PPT"},     {"Office", 1, 0, 0, 0, 0, "DOC"},
        {"Office", 0, 0, 0, 0, 0, "DOC"},     {"Office", 0, 1, 0, 0, 0, "DOCX"},
    };
    for (const auto& c : cases) {
        raw.bOle2OfficeKind = c.ole2;
        raw.bOpenXmlOfficeKind = c.openXml;
        raw.bWordDocument = c.word;
        raw.bExcelDocument = c.excel;
        raw.bPowerPointDocument = c.powerPoint;
        EXPECT_EQ(FoundExtension(TypeRecord(71, "x", 0, c.listed), raw), QLatin1String(c.given)) << c.listed;
    }
}

// A file beyond sector 2^32 is read at its own sector, not a truncated one.
TEST(CarvingFrame, StartSectorBeyondThirtyTwoBits)
{
    TempDir dir;
    const QString path = dir.file("sparse.img");
    const quint64 sector = (1ull << 32) + 7;
    QByteArray png = QByteArray::fromHex(
        "89504e470d0a1a0a0000000d4948445200000001000000010100000000376ef9240000000a4944415408d7636800"
        "0000820081dd436af40000000049454e44ae426082");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    if (!f.seek(static_cast<qint64>(sector * 512)) || f.write(png) != png.size())
        GTEST_SKIP() << "the temp file system holds no sparse file of 2 TiB";
    f.close();
    WindowReader reader(512);
    ASSERT_TRUE(reader.Open(path));
    std::atomic<quint8> stop{0};
    RawFileSys raw(reader, stop);
    tagNTDIR entry;
    ASSERT_TRUE(raw.CheckPng(&entry, sector));
    EXPECT_EQ(entry.llSize, static_cast<quint64>(png.size()));
    EXPECT_EQ(raw.strCarvedTitle, QStringLiteral("1x1-%1").arg(sector));
    EXPECT_FALSE(raw.CheckPng(&entry, sector & 0xFFFFFFFFu));
}

// A set stop flag ends a validator before it reads.
TEST(CarvingFrame, StopFlagRefuses)
{
    TempDir dir;
    QFile f(dir.file("gif.img"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("GIF89a\1\0\1\0\0\0\0\0;", 15) + QByteArray(512, 0));
    f.close();
    WindowReader reader(512);
    ASSERT_TRUE(reader.Open(dir.file("gif.img")));
    std::atomic<quint8> stop{0};
    RawFileSys raw(reader, stop);
    tagNTDIR entry;
    quint8 skip = 0;
    EXPECT_TRUE(raw.CheckGif(&entry, 0));
    stop = 1;
    EXPECT_FALSE(raw.CheckGif(&entry, 0));
    EXPECT_FALSE(raw.CheckPng(&entry, 0));
    EXPECT_FALSE(raw.CheckJpeg(&entry, 0, &skip));
    EXPECT_FALSE(raw.CheckPsd(&entry, 0, &skip));
}

} // namespace

// Random bytes whose every sector starts with a two-byte signature, of ARJ or
// (at offset 4) of FLIC, hold no file of either type.
// Every shipped signature of one to three bytes, FLIC's 12 AF and ARJ's 60 EA
// among them, at its offset in many sectors of seeded random bytes: no type
// makes a file of them.
TEST(CarvingFrame, ShortSignaturesInRandomBytesFindNothing)
{
    const SelectedFileTypesPtr shipped = ShippedTypes();
    std::vector<const StoredFileType*> shortOnes;
    for (const StoredFileType& r : shipped->records) {
        if (r.bSignatureLength <= 3)
            shortOnes.push_back(&r);
    }
    ASSERT_FALSE(shortOnes.empty());
    constexpr int kSectorsEach = 256;
    const int count = static_cast<int>(shortOnes.size());
    QByteArray bytes = RandomBytes(count * kSectorsEach * 512, 57);
    for (int k = 0; k < kSectorsEach; ++k) {
        for (int i = 0; i < count; ++i) {
            const StoredFileType& r = *shortOnes[i];
            bytes.replace((k * count + i) * 512 + static_cast<int>(r.dwSignatureOffset), r.bSignatureLength,
                          QByteArray(reinterpret_cast<const char*>(r.Signature), r.bSignatureLength));
        }
    }
    TempDir dir;
    QFile image(dir.file(QStringLiteral("random.img")));
    ASSERT_TRUE(image.open(QIODevice::WriteOnly));
    ASSERT_EQ(image.write(bytes), bytes.size());
    image.close();
    for (const CarvedFind& f : CarveImage(image.fileName(), shipped))
        ADD_FAILURE() << "type " << int(f.typeId) << " found " << f.length << " bytes at sector " << f.sector;
}

// 256 MiB of seeded random bytes carved with every shipped type: no file.
TEST(CarvingFrame, RandomBytesCarveToNothing)
{
    TempDir dir;
    QFile image(dir.file(QStringLiteral("random.img")));
    ASSERT_TRUE(image.open(QIODevice::WriteOnly));
    constexpr int kChunk = 4 << 20;
    for (quint32 chunk = 0; chunk < 64; ++chunk)
        ASSERT_EQ(image.write(RandomBytes(kChunk, 5700 + chunk)), kChunk);
    image.close();
    for (const CarvedFind& f : CarveImage(image.fileName(), ShippedTypes()))
        ADD_FAILURE() << "type " << int(f.typeId) << " found " << f.length << " bytes at sector " << f.sector;
}
