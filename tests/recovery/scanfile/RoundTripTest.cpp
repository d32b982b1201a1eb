#include "ScanFileTestSupport.h"
#include "TestSupport.h"
#include "../fs/carving/CarvingPass.h"
#include "../fs/hfs/HfsDeepImage.h"
#include "../save/SaveTestSupport.h"

#include "common/Drive.h"
#include "recovery/app/GlobalApp.h"
#include "recovery/fs/QNTFSThread.h"
#include "recovery/fs/hfs/MacFileSys.h"
#include "recovery/fs/ntfs/NTFileSys.h"
#include "recovery/results/ResultStore.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Every found file saved under the destination, by path.
QMap<QString, QByteArray> SaveAllFiles(const QString& destination)
{
    GlobalApp& app = App();
    app.bRecoverEverything = 1;
    app.BuildExtensionList();
    app.bListMode = 1;
    app.m_hashEntryAux.clear();
    QDir().mkpath(destination);
    {
        QSavingFilesThread saver;
        RunSave(saver, destination, MarkAll());
    }
    app.bRecoverEverything = 0;
    app.BuildExtensionList();
    app.bListMode = 0;
    app.bSkip = app.bSkipAll = app.bRename = app.bRenameAll = app.bOverwrite = app.bOverwriteAll = 0;
    app.m_CurrentMarkedTotals = ListCounters();
    return FilesUnder(destination);
}

struct Original {
    QStringList entries;
    QMap<QString, QByteArray> files;
};

// With a finished scan in the program's state: its entries, every file saved,
// and the scan written to the scan file.
Original SaveScanAndFiles(const TempDir& dir, const QString& file)
{
    Original o;
    o.entries = EntryTable();
    o.files = SaveAllFiles(dir.file(QStringLiteral("before")));
    ThreadForSavingScanInfo saver;
    const JobEnd end = RunJob(saver, file, true);
    EXPECT_TRUE(end.completed && !end.aborted) << end.status.toStdString();
    return o;
}

// The scan file loaded into a fresh store gives the same entries, and a save
// from it writes the same files byte for byte.
void ExpectSameAfterLoad(const TempDir& dir, const QString& file, const Original& o)
{
    LoadedScan loaded(file);
    EXPECT_TRUE(loaded.end.shown);
    EXPECT_TRUE(loaded.thread.LoadError().isEmpty()) << loaded.thread.LoadError().toStdString();
    EXPECT_EQ(EntryTable(), o.entries);
    const QMap<QString, QByteArray> again = SaveAllFiles(dir.file(QStringLiteral("after")));
    EXPECT_EQ(QStringList(again.keys()), QStringList(o.files.keys()));
    for (auto it = o.files.cbegin(); it != o.files.cend(); ++it)
        EXPECT_TRUE(again.value(it.key()) == it.value()) << it.key().toStdString();
}

// Deep scans carve with the shipped file-type table.
class ScanFileRoundTrip : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GlobalApp& app = App();
        savedTypes = std::atomic_load(&app.m_SelectedFileTypes);
        std::atomic_store(&app.m_SelectedFileTypes, FileTypesFrom(QStringLiteral(SALVORA_HEADER_FILE)));
        app.bAllCategories = 1;
        app.bStopFlag = 0;
    }
    void TearDown() override
    {
        GlobalApp& app = App();
        std::atomic_store(&app.m_SelectedFileTypes, savedTypes);
        app.m_mapMac.clear();
        app.m_pCurrentDrive = nullptr;
        app.bQuickScan = app.bDeepScan = app.bStopFlag = app.bBusy = 0;
        app.dwNextSyntheticId = 0xFFFFFFF0;
    }

    TempDir dir;
    const QString file = dir.file(QStringLiteral("round.scan"));
    SelectedFileTypesPtr savedTypes;
};

} // namespace

// Classic HFS (hformat): the two files hcopy wrote come back and save as before.
TEST_F(ScanFileRoundTrip, ClassicHfs)
{
    Original o;
    {
        ScannedVolume v(QStringLiteral("hfs.img"), false, true);
        v.volume->drive->dwKind = 5;   // the image file is the source
        o = SaveScanAndFiles(dir, file);
    }
    int hellos = 0;
    for (const QByteArray& bytes : o.files)
        hellos += bytes == "hello\n" ? 1 : 0;
    EXPECT_EQ(hellos, 2) << "a.txt and Sub/b.txt as the fixture wrote them";
    EXPECT_EQ(FileBytes(file).at(84), 0);
    ExpectSameAfterLoad(dir, file, o);
}

// An HFS Plus deep scan with a deleted file, carved pictures and the remnants
// of an NTFS and a FAT volume: the deep tables come back with the tree.
TEST_F(ScanFileRoundTrip, HfsDeepScan)
{
    GlobalApp& app = App();
    DeletedHfsImage deleted;
    const QString image = deleted.Make(dir, true);
    ASSERT_FALSE(image.isEmpty());
    Original o;
    {
        NTFileSys ntfs;   // the NTFS records belong to the program's NTFS scanner
        app.m_pNTFileSys = &ntfs;
        FakeTreeView view;
        ResultStore store{&view};
        store.ResetScanState();
        HfsTestVolume v(image, deleted.start, deleted.sectors, 512, false);
        v.drive->dwKind = 5;
        v.fs.SetResultStore(&store);
        app.bDeepScan = 1;
        app.bQuickScan = 0;
        v.fs.DeepScan();
        app.m_pMacFileSys = &v.fs;
        o = SaveScanAndFiles(dir, file);
        app.m_pMacFileSys = nullptr;
        app.m_pNTFileSys = nullptr;
        store.ClearResultLists();
        store.ResetScanState();
        app.m_mapMac.clear();
    }
    ASSERT_GT(o.entries.size(), 10);
    EXPECT_TRUE(o.files.values().contains(deleted.jpeg));
    EXPECT_TRUE(o.files.values().contains(deleted.png));
    const QByteArray bytes = FileBytes(file);
    EXPECT_EQ(bytes.at(84), 0);
    EXPECT_NE(qFromLittleEndian<quint32>(bytes.constData() + 264) + qFromLittleEndian<quint32>(bytes.constData() + 20), 0u)
        << "deep-scan tables are stored";
    // The loaded scan's NTFS records are read by the program's NTFS scanner too.
    NTFileSys ntfs;
    app.m_pNTFileSys = &ntfs;
    ExpectSameAfterLoad(dir, file, o);
    app.m_pNTFileSys = nullptr;
}

// An NTFS deep scan (removed files and folder, carved pictures): the found
// records and the $MFT run table come back, so MFT-based data still reads.
TEST_F(ScanFileRoundTrip, NtfsDeepScan)
{
    GlobalApp& app = App();
    const QString image = FixturePath(QStringLiteral("ntfs-deep.img"));
    Original o;
    {
        NTFileSys fs;
        ResultStore store;
        store.ResetScanState();
        fs.SetResultStore(&store);
        Drive drive{};
        drive.dwKind = 5;
        drive.dwParentId = 3;
        drive.bFileSystem = 4;
        drive.dwSectorSize = 512;
        drive.llSectorCount = quint64(QFileInfo(image).size()) / 512;
        drive.dwDevicePathBytes = SetUtf16Field(drive.DevicePath, sizeof drive.DevicePath, image);
        app.m_pCurrentDrive = &drive;
        app.bDeepScan = 1;
        app.bQuickScan = 0;
        QNTFSThread thread([&fs] { return &fs; });
        ASSERT_TRUE(thread.StartThread(true));
        ASSERT_TRUE(thread.wait(300000));
        app.m_pNTFileSys = &fs;
        o = SaveScanAndFiles(dir, file);
        app.m_pNTFileSys = nullptr;
        app.m_pCurrentDrive = nullptr;
        store.ClearResultLists();
        store.ResetScanState();
    }
    ASSERT_GT(o.entries.size(), 10);
    for (const char* sample : {"ntfs-deep-sample.jpg", "ntfs-deep-sample.png"})
        EXPECT_TRUE(o.files.values().contains(FileBytes(FixturePath(QString::fromLatin1(sample))))) << sample;
    EXPECT_EQ(FileBytes(file).at(84), 7);
    ExpectSameAfterLoad(dir, file, o);
}
