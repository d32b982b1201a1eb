#include "../scanfile/ScanFileTestSupport.h"
#include "ScopeGuards.h"
#include "TestSupport.h"

#include "common/Drive.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/filesystems/FileSystemTable.h"
#include "recovery/engine/fs/scanfile/ScanFileFormat.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QFileInfo>

#include <optional>

#include <gtest/gtest.h>


namespace {

// The numbers stored drive records, scan files and result entries carry for
// each file system, and where its results hang. They are on disk in files
// made by earlier versions, so they never change.
// Beside them, how each kind's files preview during a scan (0 HFS, 1 FAT,
// 2 NTFS, 3 exFAT, 6 APFS), the block of type codes its entries take (0 HFS,
// 1 FAT, 2 NTFS, 3 exFAT), whether an entry met before its folder hangs
// under a stand-in folder (the FAT-tree kinds), whether its scanner keeps the
// HFS nodes the other kinds' deep scans meet, and whether its scan files hold
// names in the catalog's form and replay as one catalog tree (the HFS kinds).
struct StoredCodes {
    quint8 drive;
    quint8 scanFile;
    quint8 entry;
    int mode;
    quint32 root;
    const char* name;
    quint8 preview;
    quint8 typeGroup;
    bool placeholders;
    bool keepsNodes;
    bool catalogTree;
};
constexpr StoredCodes kStored[] = {
    {0, 0, 8, 5, 2, "HFS+", 0, 0, false, true, true},
    {1, 0, 8, 5, 2, "HFS+", 0, 0, false, true, true},
    {2, 1, 1, 1, 1, "FAT32", 1, 1, true, false, false},
    {3, 3, 4, 3, 1, "ExFAT", 3, 3, true, false, false},
    {4, 7, 2, 2, 5, "NTFS", 2, 2, false, false, false},
    {6, 6, 1, 1, 1, "APFS", 6, 1, true, false, false},
    // A volume tagged with nothing: exFAT's scanner, scan files and entries.
    {7, 3, 4, 3, 1, "", 3, 3, true, false, false},
};

Drive ImageVolume(const QString& image, quint8 fileSystem)
{
    Drive drive{};
    drive.dwKind = 5;
    drive.dwParentId = 1;
    drive.bFileSystem = fileSystem;
    drive.dwSectorSize = 512;
    drive.llSectorCount = quint64(QFileInfo(image).size()) / 512;
    drive.dwDevicePathBytes = SetUtf16Field(drive.DevicePath, sizeof drive.DevicePath, image);
    return drive;
}

} // namespace

// Every row holds the stored codes of its file system, is found by each of
// them, and has a scanner, a scan thread and a saver.
TEST(FileSystemTable, RowsHoldTheStoredCodes)
{
    ASSERT_EQ(FileSystems::End() - FileSystems::First(), qsizetype(std::size(kStored)));
    for (const StoredCodes& c : kStored) {
        SCOPED_TRACE(c.name);
        const FileSystemRow* row = FileSystems::ByDrive(c.drive);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->scanFile, c.scanFile);
        EXPECT_EQ(row->entry, c.entry);
        EXPECT_EQ(row->mode, c.mode);
        EXPECT_EQ(row->rootId, c.root);
        EXPECT_STREQ(row->name, c.name);
        EXPECT_EQ(row->previewKind, c.preview);
        EXPECT_EQ(row->typeGroup, c.typeGroup);
        EXPECT_EQ(row->placeholderFolders, c.placeholders);
        EXPECT_EQ(row->keepsHandedOverNodes, c.keepsNodes);
        EXPECT_EQ(row->catalogTree, c.catalogTree);
        EXPECT_NE(FileSystems::ByScanFile(c.scanFile), nullptr);
        EXPECT_NE(FileSystems::ByEntry(c.entry), nullptr);
        EXPECT_TRUE(row->scanner && row->makeScanner && row->deleteScanner && row->makeThread && row->save
                    && row->placeEntry);
        // Rows that share an entry mode share the root and the parent rules.
        const FileSystemRow* byMode = FileSystems::ByMode(c.mode);
        ASSERT_NE(byMode, nullptr);
        EXPECT_EQ(byMode->rootId, c.root);
        EXPECT_EQ(byMode->placeEntry, row->placeEntry);
    }
    ASSERT_NE(FileSystems::NodeKeeper(), nullptr);
    EXPECT_EQ(FileSystems::NodeKeeper()->drive, kStored[0].drive);
    EXPECT_EQ(FileSystems::ByMode(0), nullptr);
    for (quint8 unknown : {quint8(5), quint8(8), quint8(0xFF)})
        EXPECT_EQ(FileSystems::ByDrive(unknown), nullptr) << int(unknown);
    EXPECT_EQ(FileSystems::ByScanFile(2), nullptr);
}

// Where an entry of each mode goes before it is listed: the FAT-tree kinds
// put a parentless entry under the root (1), NTFS under its root (5), and the
// HFS kinds move parents 0, 1 and NTFS's 5 to their root (2); NTFS's record 0
// is no entry of its own, and a folder of that number is not listed at all.
TEST(FileSystemTable, EachModePlacesItsEntriesUnderItsRoot)
{
    struct Case {
        int mode;
        quint32 id;
        quint32 parent;
        bool folder;
        bool listed;
        quint32 placed;
    };
    const Case cases[] = {
        {1, 7, 0, false, true, 1}, {1, 7, 9, true, true, 9},   {3, 7, 0, true, true, 1},
        {3, 7, 4, false, true, 4}, {2, 7, 0, false, true, 5},  {2, 7, 1, true, true, 5},
        {2, 7, 9, false, true, 9}, {2, 0, 9, true, false, 9},  {2, 0, 9, false, true, 9},
        {5, 7, 0, false, true, 2}, {5, 7, 1, true, true, 2},   {5, 7, 5, false, true, 2},
        {5, 7, 16, false, true, 16},
    };
    GlobalApp& app = App();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " id " << c.id << " parent " << c.parent);
        tagNTDIR record{};
        record.dwId = c.id;
        record.dwParentId = c.parent;
        record.bAttributes = c.folder ? 0x10 : 0;
        record.llSize = 100;
        app.dwScanCountC = app.dwScanCountB = app.dwFileCount = 10;
        app.qwFoundSize = 1000;
        const FileSystemRow* row = FileSystems::ByMode(c.mode);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->placeEntry(&record), c.listed);
        EXPECT_EQ(record.dwParentId, c.placed);
        // NTFS's record 0 takes back what its scanner counted for it.
        const bool takenBack = c.mode == 2 && c.id == 0;
        EXPECT_EQ(app.dwScanCountC.load(), takenBack ? 9u : 10u);
        EXPECT_EQ(app.dwScanCountB.load(), takenBack && c.folder ? 9u : 10u);
        EXPECT_EQ(app.dwFileCount.load(), takenBack && !c.folder ? 9u : 10u);
        EXPECT_EQ(app.qwFoundSize.load(), takenBack && !c.folder ? 900u : 1000u);
    }
    app.dwScanCountC = app.dwScanCountB = app.dwFileCount = 0;
    app.qwFoundSize = 0;
}

// Each row reads its entries' date words by its own rule: HFS seconds since
// 1904, FAT and APFS DOS words (none when both are 0), exFAT's packed time
// stamp in the date word, NTFS's 100 ns units since 1601 split in two halves.
TEST(FileSystemTable, EachRowReadsItsEntriesDates)
{
    const QDateTime stamp(QDate(2024, 1, 1), QTime(10, 1, 22));
    const QDateTime dos(QDate(2024, 3, 15), QTime(10, 30, 20));
    constexpr quint32 kDosDate = 22639, kDosTime = 21450;
    struct Case {
        quint8 drive;
        quint8 entry;
        quint32 dateWord;
        quint32 timeWord;
        std::optional<QDateTime> expected;
    };
    const Case cases[] = {
        {0, 8, 0, 3786948082u, stamp},
        {1, 8, 0, 3786948082u, stamp},
        {2, 1, kDosDate, kDosTime, dos},
        {2, 1, 0, 0, std::nullopt},
        {6, 1, kDosDate, kDosTime, dos},
        {3, 4, kDosTime | kDosDate << 16, 0, dos},
        {4, 2, 0x01da3c99u, 0x79160500u, stamp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "drive code " << int(c.drive));
        const FileSystemRow* row = FileSystems::ByDrive(c.drive);
        ASSERT_NE(row, nullptr);
        ASSERT_NE(row->dates, nullptr);
        tagNTDIR e{};
        e.bFileSystemCode = c.entry;
        EXPECT_EQ(row->dates(e, c.dateWord, c.timeWord), c.expected);
    }
}

// A scan of each file system saved to a scan file carries the scan-file code
// of its row, and loading the file brings back the drive record's code and
// the scanner of the same row.
TEST(FileSystemTable, EveryRowsCodesRoundTripThroughAScanFile)
{
    TempDir dir;
    const QString image = dir.file(QStringLiteral("volume.img"));
    WriteBytes(image, QByteArray(1 << 20, '\0'));
    for (const StoredCodes& c : kStored) {
        SCOPED_TRACE(c.name);
        Drive drive = ImageVolume(image, c.drive);
        ScopedValue<Drive*> current(App().m_pCurrentDrive, &drive);
        const FileSystemRow* row = FileSystems::ByDrive(c.drive);
        ASSERT_NE(row, nullptr);
        const bool had = row->scanner() != nullptr;
        ASSERT_NE(FileSystems::ScannerOf(*row), nullptr);

        const QString file = dir.file(QStringLiteral("table.scan"));
        {
            ThreadForSavingScanInfo saver;
            const JobEnd end = RunJob(saver, file, true);
            if (!had)
                row->deleteScanner();
            ASSERT_TRUE(end.completed) << end.status.toStdString();
        }
        const QByteArray bytes = FileContents(file);
        ASSERT_GT(bytes.size(), 84);
        EXPECT_EQ(quint8(bytes[84]), c.scanFile);

        App().m_pCurrentDrive = nullptr;
        const LoadedScan loaded(file);
        EXPECT_TRUE(loaded.end.shown) << loaded.end.status.toStdString();
        ASSERT_NE(App().m_pCurrentDrive, nullptr);
        EXPECT_EQ(App().m_pCurrentDrive->bFileSystem, c.drive);
        // The file is read back by the scanner of the file system the volume was scanned as.
        EXPECT_EQ(FileSystems::ByScanFile(quint8(bytes[84]))->scanner, FileSystems::ScanRow(c.drive)->scanner);
        EXPECT_NE(row->scanner(), nullptr);
    }
}

// A volume tagged with nothing is served (scan file, saver, dates) as the file
// system whose scanner its last scan chose; a row with a scanner of its own as itself.
TEST(FileSystemTable, AnUntaggedVolumeIsServedAsTheFileSystemItsScanFound)
{
    struct Restore {
        quint8 choice = App().bUntaggedScanAs;
        bool fat = App().m_pDosPartition != nullptr;
        bool exfat = App().m_pExFAT != nullptr;
        ~Restore()
        {
            App().bUntaggedScanAs = choice;
            if (!fat)
                FileSystems::ByDrive(kDriveFat)->deleteScanner();
            if (!exfat)
                FileSystems::ByDrive(kDriveExFat)->deleteScanner();
        }
    } restore;
    const FileSystemRow* untagged = FileSystems::ByDrive(kDriveUnnamed);
    ASSERT_NE(FileSystems::ScannerOf(*untagged), nullptr);
    for (const quint8 as : {quint8(kDriveFat), quint8(kDriveExFat)}) {
        SCOPED_TRACE(int(as));
        App().bUntaggedScanAs = as;
        const FileSystemRow* served = FileSystems::ScanRow(kDriveUnnamed);
        ASSERT_EQ(served, FileSystems::ByDrive(as));
        EXPECT_EQ(untagged->scanner(), served->scanner());
        EXPECT_NE(served->scanner(), nullptr);
    }
    for (const quint8 own : {kDriveHfsPlus, kDriveFat, kDriveExFat, kDriveNtfs, kDriveApfs})
        EXPECT_EQ(FileSystems::ScanRow(own), FileSystems::ByDrive(own)) << int(own);
    EXPECT_EQ(FileSystems::ScanRow(kDriveDisc), nullptr);
}
