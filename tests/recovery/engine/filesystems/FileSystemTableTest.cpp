#include "../scanfile/ScanFileTestSupport.h"
#include "TestSupport.h"

#include "common/Drive.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/filesystems/FileSystemTable.h"
#include "recovery/engine/fs/scanfile/ScanFileFormat.h"

#include <QFileInfo>

#include <gtest/gtest.h>


namespace {

// The numbers stored drive records, scan files and result entries carry for
// each file system, and where its results hang. They are on disk in files
// made by earlier versions, so they never change.
struct StoredCodes {
    quint8 drive;
    quint8 scanFile;
    quint8 entry;
    int mode;
    quint32 root;
    const char* name;
};
constexpr StoredCodes kStored[] = {
    {0, 0, 8, 5, 2, "HFS+"},
    {1, 0, 8, 5, 2, "HFS+"},
    {2, 1, 1, 1, 1, "FAT32"},
    {3, 3, 4, 3, 1, "ExFAT"},
    {4, 7, 2, 2, 5, "NTFS"},
    {6, 6, 1, 1, 1, "APFS"},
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
        EXPECT_NE(FileSystems::ByScanFile(c.scanFile), nullptr);
        EXPECT_NE(FileSystems::ByEntry(c.entry), nullptr);
        EXPECT_TRUE(row->scanner && row->makeScanner && row->makeThread && row->save);
    }
    for (quint8 unknown : {quint8(5), quint8(7), quint8(0xFF)})
        EXPECT_EQ(FileSystems::ByDrive(unknown), nullptr) << int(unknown);
    EXPECT_EQ(FileSystems::ByScanFile(2), nullptr);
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
        App().m_pCurrentDrive = &drive;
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
        // The file is read back by the scanner of the same file system.
        EXPECT_EQ(FileSystems::ByScanFile(quint8(bytes[84]))->scanner, row->scanner);
        EXPECT_NE(row->scanner(), nullptr);
    }
}
