// Saves, and loaded scans, read the disk the scan was made of, whatever disks
// came and went in front of it: loop devices attached and detached between
// the scan and the save.
#include "FatSaveFixture.h"
#include "SaveTestSupport.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "../fs/AppFlags.h"
#include "../fs/fat/FatTestVolume.h"
#include "../scanfile/ScanFileTestSupport.h"

#include "common/SourceIdentity.h"
#include "platform/BlockDevices.h"
#include "platform/ToolRunner.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/fat/CDosPartition.h"
#include "recovery/engine/results/ScanResultsLink.h"
#include "recovery/engine/results/tagNTDIR.h"
#include "recovery/engine/scanfile/ThreadForSavingScanInfo.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

QString DeviceOf(const AttachedLoop& loop)
{
    for (const BlockMedium& m : ListWholeMedia())
        if (m.node == loop.node())
            return QStringLiteral("/dev/r") + m.bsdName;
    return QString();
}

// What the stand-in disk tool says the disk of that name is ("loop5").
QString StandInMediaName(const QString& device)
{
    const ToolResult info = RunTool(QStringLiteral("diskutil"), {QStringLiteral("info"), device.mid(6)});
    for (const QByteArray& line : info.out.split('\n'))
        if (line.contains("Device / Media Name:"))
            return QString::fromUtf8(line.mid(line.indexOf(':') + 1)).trimmed();
    return QString();
}

class DriveIdentity : public FatSave
{
protected:
    void SetUp() override
    {
        FatSave::SetUp();
        QFile spacer(spacerImage);
        ASSERT_TRUE(spacer.open(QIODevice::WriteOnly));
        spacer.write(QByteArray(1 << 20, 'x'));
        spacer.close();
        // Two disks in front of the scanned ones, to be taken away later.
        for (auto& s : front) {
            s = std::make_unique<AttachedLoop>(spacerImage, false, true);
            ASSERT_TRUE(s->error().isEmpty()) << s->error().toStdString();
        }
    }

    void ScanFat(const QString& device, quint64 sectors)
    {
        volume = std::make_unique<FatTestVolume>(device);
        volume->sectors = volume->drive->llSectorCount = sectors;
        fs.Cleanup();
        fs.Reset();
        volume->Initialize(&fs);
        fs.StartScan();
        StampSourceIdentity(volume->drive.get());
    }

    // The disks in front go and one comes in their place: by place in the
    // list every disk after them would now have another name.
    void ChangeTheDisksInFront()
    {
        for (auto& s : front)
            s.reset();
        front[0] = std::make_unique<AttachedLoop>(spacerImage, false, true);
        ASSERT_TRUE(front[0]->error().isEmpty()) << front[0]->error().toStdString();
    }

    LoopDeviceLock loopLock;
    TempDir spacers;
    const QString spacerImage = spacers.file(QStringLiteral("spacer.img"));
    std::unique_ptr<AttachedLoop> front[2];
};

const QString kFat = QStringLiteral("fat16.img");
const QString kHfs = QStringLiteral("hfsplus-tree.iso");

} // namespace

TEST_F(DriveIdentity, ASaveAfterDisksCameAndWentInFrontReadsTheScannedDisk)
{
    const QString fatImage = FixturePath(kFat);
    AttachedLoop fat(fatImage, false, true);
    AttachedLoop hfs(FixturePath(kHfs), false, true);
    ASSERT_TRUE(fat.error().isEmpty() && hfs.error().isEmpty()) << fat.error().toStdString();
    const QString fatDevice = DeviceOf(fat), hfsDevice = DeviceOf(hfs);
    ASSERT_FALSE(fatDevice.isEmpty() || hfsDevice.isEmpty());
    EXPECT_EQ(StandInMediaName(fatDevice), fat.node().mid(5)) << "the stand-in names the disks as the program does";

    ScanFat(fatDevice, quint64(QFileInfo(fatImage).size() / 512));
    ChangeTheDisksInFront();
    EXPECT_EQ(DeviceOf(fat), fatDevice) << "a disk keeps its name while others come and go";
    EXPECT_EQ(DeviceOf(hfs), hfsDevice);
    EXPECT_EQ(StandInMediaName(fatDevice), fat.node().mid(5)) << "and the stand-in still agrees";
    {
        TempDir dest;
        QSavingFilesThread saving;
        RunSave(saving, dest.path(), MarkAll());
        const auto saved = SavedByLowerPath(dest.path());
        const auto live = LiveFilesByIcat(fatImage);
        ASSERT_GE(live.size(), 50);
        for (auto it = live.cbegin(); it != live.cend(); ++it) {
            ASSERT_TRUE(saved.contains(it.key())) << qPrintable(it.key());
            EXPECT_TRUE(saved[it.key()] == it.value()) << qPrintable(it.key());
        }
        EXPECT_TRUE(saving.Refusal().isEmpty());
    }
    fs.Cleanup();
    store.ClearResultLists();
    store.ResetScanState();
    volume.reset();

    ScannedVolume v(kHfs, true, false, 0, false, hfsDevice);
    StampSourceIdentity(v.volume->drive.get());
    ChangeTheDisksInFront();
    const quint32 marked = v.Mark({QStringLiteral("dir03")});
    ASSERT_EQ(marked, 100u);
    TempDir dest;
    QSavingFilesThread saving;
    RunSave(saving, dest.path(), marked);
    const auto expected = IcatFiles(FixturePath(kHfs), v.start, QStringLiteral("dir03"));
    ASSERT_EQ(expected.size(), 100);
    const auto saved = FilesUnder(dest.file(QStringLiteral("#Root")));
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_TRUE(saved.value(it.key()) == it.value()) << it.key().toStdString();
    EXPECT_EQ(saving.SavedFiles(), marked);
}

// A source that is gone, or a record whose name now names another disk, is
// refused: nothing is read, nothing is written, no success.
TEST_F(DriveIdentity, ASaveWhoseSourceIsNoLongerThereReadsNothing)
{
    const QString fatImage = FixturePath(kFat);
    auto fat = std::make_unique<AttachedLoop>(fatImage, false, true);
    AttachedLoop other(FixturePath(QStringLiteral("fat12.img")), false, true);
    ASSERT_TRUE(fat->error().isEmpty() && other.error().isEmpty()) << other.error().toStdString();
    const QString fatDevice = DeviceOf(*fat);
    ScanFat(fatDevice, quint64(QFileInfo(fatImage).size() / 512));
    ASSERT_TRUE(CheckSourceIdentity(*volume->drive));
    const QString refusal = QStringLiteral("The disk this scan was made of is no longer at %1 (a disk was added or "
                                           "removed). Connect it again or scan again.");

    const struct {
        const char* name;
        std::function<void()> change;
        QString disk;
    } cases[] = {
        {"the name now names another disk",
         [&] { volume->drive->dwDevicePathBytes = SetUtf16Field(volume->drive->DevicePath,
                                                                sizeof volume->drive->DevicePath, DeviceOf(other)); },
         DeviceOf(other).mid(6)},
        {"the disk was detached",
         [&] {
             volume->drive->dwDevicePathBytes =
                 SetUtf16Field(volume->drive->DevicePath, sizeof volume->drive->DevicePath, fatDevice);
             fat.reset();
         },
         fatDevice.mid(6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_FALSE(CheckSourceIdentity(*volume->drive));
        TempDir dest;
        QSavingFilesThread saving;
        RunSave(saving, dest.path(), MarkAll());
        EXPECT_EQ(saving.Refusal(), refusal.arg(c.disk));
        EXPECT_FALSE(saving.AllSaved());
        EXPECT_EQ(saving.SavedFiles() + saving.FailedFiles() + saving.IncompleteFiles(), 0u);
        EXPECT_TRUE(QDir(dest.path()).isEmpty()) << "nothing is written";
        const tagNTDIR* marked = nullptr;
        for (const tagNTDIR* e = App().m_pEntryList; e && !marked; e = e->pNext)
            if (!IsFolder(*e) && e->bCheckState == 2)
                marked = e;
        EXPECT_NE(marked, nullptr) << "what was not saved stays marked";
        EXPECT_TRUE(saving.ExtractEntry(const_cast<tagNTDIR*>(marked), dest.path(), QStringLiteral("p")).isEmpty())
            << "no preview either";
    }
}

// A scan file finds its volume by what the volume is, under whatever name its
// disk has now (here: the names of another boot); a volume no attached disk
// holds is asked for.
TEST_F(DriveIdentity, ALoadedScanReadsItsVolumeUnderItsNewNameOrAsksForIt)
{
    const QString image = dir.file(QStringLiteral("fat.img"));
    ASSERT_TRUE(QFile::copy(FixturePath(kFat), image));
    auto fat = std::make_unique<AttachedLoop>(image, false, true);
    ASSERT_TRUE(fat->error().isEmpty()) << fat->error().toStdString();
    const QString oldDevice = DeviceOf(*fat);
    ScanFat(oldDevice, quint64(QFileInfo(image).size() / 512));
    volume->drive->bExternal = 1;   // asked for by its shown name
    const QString scanFile = dir.file(QStringLiteral("fat.scan"));
    {
        ThreadForSavingScanInfo saver;
        const JobEnd end = RunJob(saver, scanFile, true);
        ASSERT_TRUE(end.completed && !end.aborted) << end.status.toStdString();
    }
    fs.Cleanup();
    store.ClearResultLists();
    store.ResetScanState();
    volume.reset();
    App().m_pDosPartition = savedScanner;

    // Another boot: its registry holds the old number for another disk.
    TempDir names;
    const QByteArray oldNamesDir = qgetenv("SALVORA_DRIVE_NAMES_DIR");
    qputenv("SALVORA_DRIVE_NAMES_DIR", names.path().toUtf8());
    {
        QFile registry(names.file(QStringLiteral("drive-names")));
        ASSERT_TRUE(registry.open(QIODevice::WriteOnly));
        registry.write("boot " + FileContents(QStringLiteral("/proc/sys/kernel/random/boot_id")).trimmed() + "\n"
                       + oldDevice.mid(11).toUtf8() + "\t7:9999\tloop:/elsewhere.img@0\n");
    }
    fat.reset();
    fat = std::make_unique<AttachedLoop>(image, false, true);
    const QString newDevice = DeviceOf(*fat);
    EXPECT_NE(newDevice, oldDevice);
    {
        LoadedScan loaded(scanFile);
        EXPECT_TRUE(loaded.end.shown) << loaded.thread.LoadError().toStdString();
        const Drive* drive = App().m_pCurrentDrive;
        ASSERT_NE(drive, nullptr);
        EXPECT_EQ(GetUtf16Field(drive->DevicePath, sizeof drive->DevicePath, drive->dwDevicePathBytes), newDevice);
        TempDir dest;
        SaveAllFiles(dest.path());
        const auto saved = SavedByLowerPath(dest.path());
        const auto live = LiveFilesByIcat(image);
        ASSERT_GE(live.size(), 50);
        for (auto it = live.cbegin(); it != live.cend(); ++it)
            EXPECT_TRUE(saved.value(it.key()) == it.value()) << qPrintable(it.key());
    }

    fat.reset();
    ThreadForSavingScanInfo checker;
    QStringList hints;
    QObject::connect(&checker, &ThreadForSavingScanInfo::HintOfDrive, [&hints](const QString& n) { hints << n; });
    EXPECT_FALSE(checker.CheckScanFileHeader(scanFile)) << "the volume is on no attached disk";
    EXPECT_EQ(hints, QStringList{QStringLiteral("FATVOL")}) << "the media is asked for";
    qputenv("SALVORA_DRIVE_NAMES_DIR", oldNamesDir);
}
