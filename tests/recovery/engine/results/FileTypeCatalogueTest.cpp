/*
 * Checks how the result store turns a file name into a type code, and a code back into a name and
 * a file system. Known extensions have fixed table codes, while others get codes at run time,
 * counted down from a start value per pool. The scan flags in the global App decide whether the
 * file system picks the pool, so tests set them before each lookup. The file categories at the end
 * depend on the name alone.
 */
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/FileCategory.h"
#include "recovery/engine/results/FileTypeCatalogue.h"
#include "recovery/engine/results/ResultStore.h"

#include <gtest/gtest.h>

namespace {

// The order matters for the brace lists below: {false, false, true} is a deep scan of a source
// that is not optical, the one combination here in which names carry a file system.
struct ScanFlags {
    bool quick;
    bool optical;
    bool deepChosen;
};

class CatalogueTest : public ::testing::Test
{
protected:
    void SetFlags(ScanFlags f)
    {
        App().bQuickScan = f.quick;
        App().bOpticalSource = f.optical;
        App().bDeepScanSwitch = f.deepChosen;
    }
    void TearDown() override
    {
        // The flags are global and outlive the fixture, so they are put back for the next test.
        store.ClearResultLists();
        SetFlags({false, false, false});
    }
    ResultStore store;
};

// The JPEG codes lie 247 apart from pool to pool: 0x7FFFF5B4 for file system 8, then 0x7FFFF6AB
// for 1, 0x7FFFF7A2 for 2 and 0x7FFFF899 for 4. The hdmov codes do not follow that step. Quick and
// optical scans use the HFS pool for known extensions whatever the file system, but a name without
// an extension keeps its file system's code even in a quick scan. Values 0 and 3 also land in the
// HFS pool.
TEST_F(CatalogueTest, TableCodesByGroupAndScanKind)
{
    struct Case {
        const char* name;
        int fileSystem;
        ScanFlags flags;
        quint32 code;
    } cases[] = {
        {"IMG_0001.JPG", 1, {false, false, true}, 0x7FFFF6AB},
        {"img_0001.jpg", 1, {false, false, true}, 0x7FFFF6AB},
        {"photo.jpeg", 1, {false, false, true}, 0x7FFFF6AB},
        {"photo.jpeg", 8, {false, false, true}, 0x7FFFF5B4},
        {"photo.jpeg", 2, {false, false, true}, 0x7FFFF7A2},
        {"photo.jpeg", 4, {false, false, true}, 0x7FFFF899},
        {"notes.txt", 2, {true, false, false}, 0x7FFFF5E8},
        {"notes.txt", 2, {false, false, true}, 0x7FFFF7D6},
        {"README", 2, {true, false, false}, 0x7FFFF7F4},
        {"README", 2, {false, false, true}, 0x7FFFF7F4},
        {"README", 8, {false, false, true}, 0x7FFFF606},
        {"README", 0, {false, false, true}, 0x7FFFF606},
        {"clip.mov", 2, {false, true, true}, kHfsTypeBase + 51},
        {"movie.hdmov", 1, {false, false, true}, 0x7FFFF99F},
        {"movie.hdmov", 8, {false, false, true}, 0x7FFFF99C},
        {"movie.hdmov", 4, {false, false, true}, 0x7FFFF99D},
        {"report.ods", 2, {false, false, true}, 0x7FFFF867},
        {"source.c", 8, {false, false, true}, kHfsTypeBase + 74},
        {"SOURCE.C", 8, {false, false, true}, kHfsTypeBase + 74},
        {".jpg", 8, {false, false, true}, kHfsTypeBase + 12},
        {"  photo.png  ", 8, {false, false, true}, kHfsTypeBase + 16},
        {"song.mpg", 3, {false, false, true}, kHfsTypeBase + 111},
    };
    for (const Case& c : cases) {
        SetFlags(c.flags);
        EXPECT_EQ(store.GetFileTypeCodeByExtension(QString::fromLatin1(c.name), c.fileSystem), c.code)
            << c.name << " fs " << c.fileSystem;
    }
}

TEST_F(CatalogueTest, RunTimeCodesPerPool)
{
    SetFlags({false, false, true});
    // Only the last extension counts, so this registers "gz" as the first run-time code of the FAT
    // pool. The third lookup finds it again and gets the same code, not a new one.
    EXPECT_EQ(store.GetFileTypeCodeByExtension("archive.tar.gz", 1), kFatCodeStart - 1);
    EXPECT_EQ(store.GetFileTypeCodeByExtension("b.xyz", 1), kFatCodeStart - 2);
    EXPECT_EQ(store.GetFileTypeCodeByExtension("c.gz", 1), kFatCodeStart - 1);
    // Each pool counts on its own: "gz" is first again for NTFS, ExFAT and HFS.
    EXPECT_EQ(store.GetFileTypeCodeByExtension("d.gz", 2), kNtfsCodeStart - 1);
    EXPECT_EQ(store.GetFileTypeCodeByExtension("e.gz", 4), kExFatCodeStart - 1);
    EXPECT_EQ(store.GetFileTypeCodeByExtension("f.gz", 3), kHfsCodeStart - 1);
    // A trailing dot is the empty extension, not "no extension"; a blank after
    // the dot is kept.
    EXPECT_EQ(store.GetFileTypeCodeByExtension("name.", 8), kHfsCodeStart - 2);
    EXPECT_EQ(store.GetFileTypeCodeByExtension(".", 8), kHfsCodeStart - 2);
    EXPECT_EQ(store.GetFileTypeCodeByExtension("photo. png", 8), kHfsCodeStart - 3);
    SetFlags({true, false, false});
    // A quick scan sends file system 2 to the HFS pool, where "gz", the empty extension and " png"
    // already hold three codes. The new one is therefore the fourth, and "gz" keeps its first.
    EXPECT_EQ(store.GetFileTypeCodeByExtension("g.qqq", 2), kHfsCodeStart - 4);
    EXPECT_EQ(store.GetFileTypeCodeByExtension("h.gz", 2), kHfsCodeStart - 1);

    store.ClearResultLists();
    store.ResetCodeCounters();
    SetFlags({false, false, true});
    // After the clear and the reset "xyz" comes first, where it was second before.
    EXPECT_EQ(store.GetFileTypeCodeByExtension("b.xyz", 1), kFatCodeStart - 1);
}

TEST_F(CatalogueTest, TypeNamesAndFileSystems)
{
    SetFlags({false, false, true});
    // These three codes are registered during a deep scan. The loop below then looks the same
    // codes up under other flags, so a code must stay valid when the scan kind changes.
    const quint32 other = store.GetFileTypeCodeByExtension("x.weird", 8);   // HFS pool
    const quint32 fatOther = store.GetFileTypeCodeByExtension("x.odd", 1);  // FAT pool
    const quint32 empty = store.GetFileTypeCodeByExtension("x.", 2);        // NTFS pool

    // Table codes read "(FAT32)", but run-time codes and the catch-all of the FAT pool read
    // "(FAT32+)". A run-time code that was never handed out, such as kNtfsCodeStart - 77, still
    // names its file system. Codes outside the known ranges, 0 among them, give an empty name
    // after a deep scan and "OTHER FILES" otherwise. WMA sits at offset 41 in the HFS table and 49
    // in the NTFS one, so an offset cannot be carried from one pool to another.
    struct Case {
        quint32 code;
        const char* plain;     // outside file-system mode
        const char* withFs;    // after a deep scan
        int fileSystem;
    } cases[] = {
        {2147481000u, "NEF", "NEF(HFS+)", 8},
        {2147481506u, "JPEG", "JPEG(NTFS)", 2},
        {2147481094u, "NO EXTENSION FILES", "NO EXTENSION FILES(HFS+)", 8},
        {2147481950u, "ODS", "ODS(ExFAT)", 4},
        {2147481991u, "IFF", "IFF(FAT32)", 1},
        {2147481989u, "IFF", "IFF(ExFAT)", 4},
        {kHfsTypeBase + 41, "WMA", "WMA(HFS+)", 8},
        {kNtfsTypeBase + 49, "WMA", "WMA(NTFS)", 2},
        {kFatTypeBase + 44, "OTHER FILES", "OTHER FILES(FAT32+)", 1},
        {other, "WEIRD", "WEIRD(HFS+)", 8},
        {fatOther, "OTHER FILES", "ODD(FAT32+)", 1},
        {empty, "OTHER FILES", "OTHER FILES(NTFS)", 2},
        {kNtfsCodeStart - 77, "OTHER FILES", "OTHER FILES(NTFS)", 2},
        {2100000000u, "OTHER FILES", "OTHER FILES(HFS+)", 8},
        {2100000001u, "OTHER FILES", "OTHER FILES(FAT32+)", 1},
        {2000000000u, "OTHER FILES", "", 0},
        {2400000001u, "OTHER FILES", "", 0},
        {0, "OTHER FILES", "", 0},
    };
    for (const Case& c : cases) {
        SetFlags({false, false, true});
        EXPECT_EQ(store.GetFileTypeNameWithFileSystem(c.code), QString::fromLatin1(c.withFs)) << c.code;
        EXPECT_EQ(store.GetFileSystemOfFileType(c.code), c.fileSystem) << c.code;
        SetFlags({true, false, false});
        EXPECT_EQ(store.GetFileTypeNameWithFileSystem(c.code), QString::fromLatin1(c.plain)) << c.code;
        // Outside file-system mode even a code from the NTFS pool reports 0.
        EXPECT_EQ(store.GetFileSystemOfFileType(c.code), 0) << c.code;
        SetFlags({false, true, true});   // a deep scan of a disc names no file system
        EXPECT_EQ(store.GetFileTypeNameWithFileSystem(c.code), QString::fromLatin1(c.plain)) << c.code;
    }
}

// Case and outer blanks are ignored, and the last extension decides: "archive.tar" is an archive
// but "archive.tar.gz" is miscellaneous. Near relatives can differ, as with html and htm, or m4b
// and m4r, so each needs its own row.
TEST(FileCategoryTest, ByExtension)
{
    struct Case {
        const char* name;
        quint32 category;
    } cases[] = {
        {"README", kCategoryMiscellaneous},      {"IMG_0001.JPG", kCategoryPhotos},
        {"img_0001.Jpg", kCategoryPhotos},       {"  holiday.jpeg  ", kCategoryPhotos},
        {"archive.tar.gz", kCategoryMiscellaneous}, {"archive.tar", kCategoryArchive},
        {"name.", kCategoryMiscellaneous},        {".jpg", kCategoryPhotos},
        {"loop.ani", kCategoryPhotos},            {"main.c", kCategoryApplications},
        {"page.html", kCategoryApplications},     {"page.mht", kCategoryMiscellaneous},
        {"page.htm", kCategoryMiscellaneous},     {"notes.txt", kCategoryText},
        {"letter.rtf", kCategoryText},            {"report.pdf", kCategoryDocument},
        {"book.m4b", kCategoryVideo},             {"db.llaccdb", kCategoryDocument},
        {"song.aac", kCategoryAudio},             {"tone.m4r", kCategoryAudio},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetFileCategoryByExtension(QString::fromLatin1(c.name)), c.category) << c.name;
}

} // namespace
