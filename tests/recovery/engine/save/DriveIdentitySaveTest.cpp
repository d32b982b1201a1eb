// Saves, and loaded scans, read the disk the scan was made of, whatever disks
// came and went in front of it: loop devices attached and detached between
// the scan and the save.
#include "FailingSource.h"
#include "FatSaveFixture.h"
#include "SaveTestSupport.h"
#include "ScopeGuards.h"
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

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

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

// Written through the device, so that its readers see it, and synced.
bool WriteThrough(const QString& node, qint64 offset, const QByteArray& bytes)
{
    const int fd = ::open(node.toUtf8().constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::pwrite(fd, bytes.constData(), size_t(bytes.size()), off_t(offset)) == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Drops what the system keeps of the device's sectors: the next reads reach it.
bool DropCachedSectors(const QString& node)
{
    const int fd = ::open(node.toUtf8().constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::ioctl(fd, BLKFLSBUF, 0) == 0;
    ::close(fd);
    return ok;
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
    const QString fatImage = dir.file(QStringLiteral("fat.img"));
    ASSERT_TRUE(QFile::copy(FixturePath(kFat), fatImage));
    auto fat = std::make_unique<AttachedLoop>(fatImage, false);
    AttachedLoop other(FixturePath(QStringLiteral("fat12.img")), false, true);
    ASSERT_TRUE(fat->error().isEmpty() && other.error().isEmpty()) << other.error().toStdString();
    const QString fatDevice = DeviceOf(*fat);
    ScanFat(fatDevice, quint64(QFileInfo(fatImage).size() / 512));
    ASSERT_TRUE(CheckSourceIdentity(*volume->drive));
    const QString fatNode = fat->node();

    const struct {
        const char* name;
        std::function<void()> change;
        QString refusal;
    } cases[] = {
        {"the name now names another disk",
         [&] { volume->drive->dwDevicePathBytes = SetUtf16Field(volume->drive->DevicePath,
                                                                sizeof volume->drive->DevicePath, DeviceOf(other)); },
         QStringLiteral("Another disk is at %1 now, not the one this scan was made of. Connect that disk again or "
                        "scan again.").arg(other.node())},
        {"the volume at that place was replaced",
         [&] {
             volume->drive->dwDevicePathBytes =
                 SetUtf16Field(volume->drive->DevicePath, sizeof volume->drive->DevicePath, fatDevice);
             // Another volume of the same maker, with a serial of its own.
             QByteArray another = FileContents(FixturePath(QStringLiteral("fat12.img")));
             another[39] = char(another[39] ^ 0x5A);
             ASSERT_TRUE(WriteThrough(fatNode, 0, another));
         },
         QStringLiteral("The volume at %1 is not the one this scan was made of: it was replaced or rewritten. Scan "
                        "again.").arg(fatNode)},
        {"the disk was detached",
         [&] { fat.reset(); },
         QStringLiteral("The disk this scan was made of is no longer attached (nothing is at %1). Connect it again or "
                        "scan again.").arg(fatNode)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_FALSE(CheckSourceIdentity(*volume->drive));
        TempDir dest;
        QSavingFilesThread saving;
        RunSave(saving, dest.path(), MarkAll());
        EXPECT_EQ(saving.Refusal(), c.refusal);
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
    AtExit restoreNames([&oldNamesDir] { qputenv("SALVORA_DRIVE_NAMES_DIR", oldNamesDir); });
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
}

// A disk that starts failing where the volume's mark lies (its first or last
// sectors) is still the disk the scan was made of: the save reads what still
// reads and counts the rest failed, and its saved scan still finds it.
TEST_F(DriveIdentity, ADyingDiskIsStillTheScannedDisk)
{
    const QString image = FixturePath(kFat);
    const quint64 sectors = quint64(QFileInfo(image).size() / 512);
    const struct {
        const char* name;
        quint64 first, end;
    } cases[] = {{"its first 64 sectors fail", 0, 64}, {"its last 64 sectors fail", sectors - 64, sectors}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> failing{false};
        FailingSource source(image, [&](quint64 s) { return failing && s >= c.first && s < c.end; });
        ASSERT_FALSE(source.path().isEmpty()) << source.error().toStdString();
        AttachedLoop loop(source.path(), false, true);
        ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();
        const QString device = DeviceOf(loop);
        ScanFat(device, sectors);
        ASSERT_TRUE(HasSourceIdentity(*volume->drive));
        const QString scanFile = dir.file(QStringLiteral("dying.scan"));
        {
            ThreadForSavingScanInfo saver;
            const JobEnd end = RunJob(saver, scanFile, true);
            ASSERT_TRUE(end.completed && !end.aborted) << end.status.toStdString();
        }
        failing = true;
        ASSERT_TRUE(DropCachedSectors(loop.node()));
        const auto live = LiveFilesByIcat(image);
        ASSERT_GE(live.size(), 50);
        const auto checkSave = [&](const QString& what) {
            SCOPED_TRACE(what.toStdString());
            EXPECT_EQ(CheckSourceState(*App().m_pCurrentDrive), SourceState::Same);
            TempDir dest;
            QSavingFilesThread saving;
            const quint32 marked = MarkAll();
            RunSave(saving, dest.path(), marked);
            EXPECT_TRUE(saving.Refusal().isEmpty()) << saving.Refusal().toStdString();
            EXPECT_EQ(saving.SavedFiles() + saving.FailedFiles() + saving.IncompleteFiles(), marked)
                << "every file is saved or counted failed";
            const auto saved = SavedByLowerPath(dest.path());
            EXPECT_FALSE(saved.isEmpty()) << "what still reads is saved";
            for (auto it = saved.cbegin(); it != saved.cend(); ++it)
                if (live.contains(it.key())) {
                    EXPECT_TRUE(it.value() == live[it.key()]) << qPrintable(it.key());
                }
        };
        checkSave(QStringLiteral("the scan"));
        EXPECT_GT(source.FailedReads(), 0u) << "the failing sectors were asked for";
        fs.Cleanup();
        store.ClearResultLists();
        store.ResetScanState();
        volume.reset();
        {
            // The load makes the program's scanner of its own.
            ScopedValue<CDosPartition*> programScanner(App().m_pDosPartition, savedScanner);
            ThreadForSavingScanInfo checker;
            EXPECT_TRUE(checker.CheckScanFileHeader(scanFile)) << "the saved scan finds its disk";
            LoadedScan loaded(scanFile);
            ASSERT_TRUE(loaded.end.shown) << loaded.thread.LoadError().toStdString();
            checkSave(QStringLiteral("the saved scan"));
        }
    }
}

// Mounts and writes change an HFS Plus header's dates and counts, never what
// the volume is: a volume without a UUID whose header was rewritten so is
// read, and saves as The Sleuth Kit reads it.
TEST_F(DriveIdentity, AnHfsPlusVolumeWithoutUuidKeepsItsIdentityAcrossHeaderWrites)
{
    const QString image = dir.file(QStringLiteral("hfs.iso"));
    ASSERT_TRUE(QFile::copy(FixturePath(kHfs), image));
    AttachedLoop hfs(image, false);
    ASSERT_TRUE(hfs.error().isEmpty()) << hfs.error().toStdString();
    ScannedVolume v(kHfs, true, false, 0, false, DeviceOf(hfs));
    StampSourceIdentity(v.volume->drive.get());
    ASSERT_TRUE(HasSourceIdentity(*v.volume->drive));
    // As a mount leaves it: modify, backup and checked dates, free count, write count.
    const qint64 header = qint64(v.start) * 512 + 1024;
    QByteArray fields = FileContents(image).mid(int(header), 512);
    for (const int at : {20, 24, 28, 48, 68})
        fields[at + 3] = char(fields[at + 3] ^ 0x5A);
    ASSERT_TRUE(WriteThrough(hfs.node(), header, fields));
    EXPECT_EQ(CheckSourceState(*v.volume->drive), SourceState::Same);

    const quint32 marked = v.Mark({QStringLiteral("dir03")});
    ASSERT_EQ(marked, 100u);
    TempDir dest;
    QSavingFilesThread saving;
    RunSave(saving, dest.path(), marked);
    EXPECT_TRUE(saving.Refusal().isEmpty()) << saving.Refusal().toStdString();
    const auto expected = IcatFiles(image, v.start, QStringLiteral("dir03"));
    ASSERT_EQ(expected.size(), 100);
    const auto saved = FilesUnder(dest.file(QStringLiteral("#Root")));
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_TRUE(saved.value(it.key()) == it.value()) << it.key().toStdString();
}

// A cut image's volume runs past its disk's end: it is known by the part the
// disk holds, and checked like any other.
TEST_F(DriveIdentity, AVolumeLargerThanItsDiskIsKnownByThePartItHolds)
{
    const QString image = dir.file(QStringLiteral("cut.img"));
    ASSERT_TRUE(QFile::copy(FixturePath(kFat), image));
    AttachedLoop cut(image, false);
    ASSERT_TRUE(cut.error().isEmpty()) << cut.error().toStdString();
    volume = std::make_unique<FatTestVolume>(DeviceOf(cut));
    volume->drive->llSectorCount = 2 * quint64(QFileInfo(image).size() / 512);
    StampSourceIdentity(volume->drive.get());
    ASSERT_TRUE(HasSourceIdentity(*volume->drive));
    EXPECT_EQ(CheckSourceState(*volume->drive), SourceState::Same);
    QByteArray boot = FileContents(image).left(512);
    boot[39] = char(boot[39] ^ 0x5A);
    ASSERT_TRUE(WriteThrough(cut.node(), 0, boot));
    EXPECT_EQ(CheckSourceState(*volume->drive), SourceState::Replaced);
}

// The scanned disk detached and another of the same size attached at the same
// loop device: the disk's name went with it, and the save says another disk
// is at that place now, for a scan as for a saved scan loaded before the swap.
TEST_F(DriveIdentity, ADiskSwappedAtTheSameLoopDeviceIsNamedAsAnotherDisk)
{
    const QString scanned = dir.file(QStringLiteral("scanned.img"));
    const QString other = dir.file(QStringLiteral("other.img"));
    ASSERT_TRUE(QFile::copy(FixturePath(kFat), scanned));
    QByteArray another = FileContents(scanned);
    another[39] = char(another[39] ^ 0x5A);   // a volume of its own serial
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(another) == another.size());
    }
    auto disk = std::make_unique<AttachedLoop>(scanned, false, true);
    ASSERT_TRUE(disk->error().isEmpty()) << disk->error().toStdString();
    const QString node = disk->node();
    ScanFat(DeviceOf(*disk), quint64(another.size() / 512));
    ASSERT_TRUE(HasSourceIdentity(*volume->drive));
    const QString scanFile = dir.file(QStringLiteral("scanned.scan"));
    {
        ThreadForSavingScanInfo saver;
        const JobEnd end = RunJob(saver, scanFile, true);
        ASSERT_TRUE(end.completed && !end.aborted) << end.status.toStdString();
    }
    const QString refusal = QStringLiteral("Another disk is at %1 now, not the one this scan was made of. Connect that "
                                           "disk again or scan again.")
                                .arg(node);
    // Detached, and the other image attached where it was.
    const auto swap = [&](const QString& image) {
        disk.reset();
        disk = std::make_unique<AttachedLoop>(image, node, true);
        ASSERT_TRUE(disk->error().isEmpty()) << disk->error().toStdString();
    };
    const auto saveIsRefused = [&](const Drive& record) {
        EXPECT_EQ(CheckSourceMedium(record), SourceState::OtherMedium) << "told without reading the disk";
        EXPECT_EQ(CheckSourceState(record), SourceState::OtherMedium);
        TempDir dest;
        QSavingFilesThread saving;
        RunSave(saving, dest.path(), MarkAll());
        EXPECT_EQ(saving.Refusal().toStdString(), refusal.toStdString());
        EXPECT_EQ(saving.SavedFiles() + saving.FailedFiles() + saving.IncompleteFiles(), 0u);
        EXPECT_TRUE(QDir(dest.path()).isEmpty()) << "nothing is written";
    };
    {
        SCOPED_TRACE("the scan");
        swap(other);
        saveIsRefused(*volume->drive);
        swap(scanned);
        EXPECT_EQ(CheckSourceState(*volume->drive), SourceState::Same) << "the scanned disk back at its place";
    }
    fs.Cleanup();
    store.ClearResultLists();
    store.ResetScanState();
    volume.reset();
    {
        SCOPED_TRACE("the saved scan");
        ScopedValue<CDosPartition*> programScanner(App().m_pDosPartition, savedScanner);
        LoadedScan loaded(scanFile);
        ASSERT_TRUE(loaded.end.shown) << loaded.thread.LoadError().toStdString();
        ASSERT_NE(App().m_pCurrentDrive, nullptr);
        swap(other);
        saveIsRefused(*App().m_pCurrentDrive);
    }
}
