// Disks whose file system no volume scanner here names, found by this
// machine's own drive discovery on loop devices: one no scanner here reads
// (ext4, made by mkfs.ext4), exFAT disks made by mkfs.exfat and exfat-fuse
// whose boot regions are gone, a FAT32 disk by mkfs.fat and mtools without
// its reserved sectors, a GUID-table FAT partition without its boot sector,
// and whole disks of a disc's file system (xorriso, mkudffs), which the disc
// readers take.
#include "recovery/engine/fs/ResultListing.h"
#include "recovery/engine/fs/carving/CarvingPass.h"
#include "recovery/gui/results/RunUntil.h"
#include "recovery/gui/results/ScanFixture.h"
#include "recovery/gui/drives/LoopDisks.h"
#include "recovery/gui/drives/TileScan.h"
#include "TestFiles.h"
#include "TestSupport.h"

#include "common/DriveList.h"
#include "common/FileSystemCodes.h"
#include "platform/BlockDevices.h"
#include "recovery/engine/app/DeviceLoad.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/filesystems/FileSystemTable.h"
#include "recovery/engine/fs/exfat/CexFAT.h"
#include "recovery/engine/fs/fat/CDosPartition.h"
#include "recovery/engine/fs/hfs/MacFileSys.h"
#include "recovery/engine/save/QSavingFilesThread.h"
#include "recovery/gui/drives/CustomDriveWidget.h"
#include "recovery/gui/drives/DriveListWindow.h"
#include "recovery/gui/lostvolume/SearchLostVolume.h"
#include "recovery/gui/results/MsgInfoDlg.h"
#include "recovery/gui/results/MyLeftTreeWidget.h"
#include "recovery/gui/results/ScanResults.h"
#include "recovery/gui/save/SavingWindows.h"
#include "ui/ModalQuestion.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMutexLocker>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

class UnknownFileSystemDisk : public ScanFixture
{
protected:
    void SetUp() override
    {
        UseScanSettings();
        GlobalApp& app = App();
        savedTypes = std::atomic_load(&app.m_SelectedFileTypes);
        std::atomic_store(&app.m_SelectedFileTypes, FileTypesFrom(QStringLiteral(SALVORA_HEADER_FILE)));
        SetModalAnswerer([](QDialog&) { return int(QDialog::Accepted); });
        // The scanners the program makes at its start.
        savedScanner = app.m_pMacFileSys;
        app.m_pMacFileSys = &hfs;
        savedExFat = app.m_pExFAT;
        app.m_pExFAT = &exfat;
        savedFat = app.m_pDosPartition;
        app.m_pDosPartition = &fat;
        savedChoice = app.bUntaggedScanAs;
    }
    void TearDown() override
    {
        CloseAllScanSummaries();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        GlobalApp& app = App();
        delete app.m_pScanResults;
        app.m_pScanResults = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        {
            QMutexLocker lock(&DriveListLock());
            FreeDriveList();
        }
        SetModalAnswerer({});
        app.m_pCurrentDrive = nullptr;
        app.m_pMacFileSys = savedScanner;
        app.m_pExFAT = savedExFat;
        if (app.hOpticalDevice > 0)
            ::close(app.hOpticalDevice);
        app.hOpticalDevice = 0;
        app.bOpticalSource = 0;
        app.m_pDosPartition = savedFat;
        app.bUntaggedScanAs = savedChoice;
        hfs.FreeScanData();
        exfat.Cleanup();
        fat.Cleanup();
        std::atomic_store(&app.m_SelectedFileTypes, savedTypes);
        app.m_mapMac.clear();
        ResetScanFlags();
        ResultStore().ClearResultLists();
    }

    SelectedFileTypesPtr savedTypes;
    MacFileSys hfs;
    MacFileSys* savedScanner = nullptr;
    CexFAT exfat;
    CexFAT* savedExFat = nullptr;
    CDosPartition fat;
    CDosPartition* savedFat = nullptr;
    quint8 savedChoice = 0;
};

QByteArray MakePicture(const QString& path)
{
    QImage picture(160, 120, QImage::Format_RGB32);
    QPainter painter(&picture);
    for (int x = 0; x < picture.width(); x += 8)
        painter.fillRect(x, 0, 8, picture.height(), QColor::fromHsv(x * 2 % 360, 200, 220));
    painter.end();
    if (!picture.save(path, "JPEG", 90))
        return {};
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The loop disk's first volume as the drive list offers it, tagged with
// nothing (dwParentId 0 when it is not offered).
Drive UntaggedVolumeOf(const QString& node)
{
    const Drive volume = LoadVolumeOf(node);
    EXPECT_EQ(GetTextField(volume.FileSystemName, sizeof volume.FileSystemName).toStdString(), "");
    EXPECT_EQ(volume.bFileSystem, kDriveUnnamed);
    return volume;
}

struct Case {
    const char* image;
    bool fat;            // the FAT zeroed too
};

// Tagged with the system's own name for the file system (as blkid names it),
// never "FAT32", in the drive list and on the lost-volume page; its quick scan
// runs no FAT scan, finds no structure it knows and goes on deep, carving the
// picture put on the volume.
TEST_F(UnknownFileSystemDisk, Ext4LoopDiskIsTaggedExt4AndItsPictureIsCarved)
{
    LoopDeviceLock loopLock;
    TempDir dir;
    const QString content = dir.file(QStringLiteral("content"));
    ASSERT_TRUE(QDir().mkpath(content));
    const QByteArray jpeg = MakePicture(content + QStringLiteral("/photo.jpg"));
    ASSERT_FALSE(jpeg.isEmpty());
    const QString image = dir.file(QStringLiteral("ext4.img"));
    {
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(16 << 20));
    }
    bool ok = false;
    RunHost(QStringLiteral("mkfs.ext4"),
            {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-b"), QStringLiteral("4096"),
             QStringLiteral("-L"), QStringLiteral("LINUXDISK"), QStringLiteral("-d"), content, image},
            &ok);
    ASSERT_TRUE(ok) << "mkfs.ext4 (e2fsprogs) is missing or failed";
    const QString blkidType =
        HostToolOutput(QStringLiteral("blkid"), {QStringLiteral("-p"), QStringLiteral("-o"), QStringLiteral("value"),
                                                 QStringLiteral("-s"), QStringLiteral("TYPE"), image})
            .trimmed();
    ASSERT_EQ(blkidType, QStringLiteral("ext4"));
    AttachedLoop loop(image, false);
    ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();

    const Drive volume = LoadVolumeOf(loop.node());
    ASSERT_NE(volume.dwParentId, 0u);
    const QString volumeName = DisplayNameOf(volume);
    const quint32 diskId = volume.dwParentId;
    EXPECT_EQ(QString::fromLatin1(GetTextField(volume.FileSystemName, sizeof volume.FileSystemName)), blkidType);
    const FileSystemRow* row = FileSystems::ByDrive(volume.bFileSystem);
    ASSERT_NE(row, nullptr);
    EXPECT_STRNE(row->name, "FAT32") << "the FAT scanner would read the volume";
    EXPECT_NE(volume.bPartitionType, 11);

    {
        SearchLostVolume lost;
        lost.ShowDiskVolumeList();
        QStringList tags;
        for (int i = 0; i < lost.VolumeTree()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* disk = lost.VolumeTree()->topLevelItem(i);
            if (disk->text(SearchLostVolume::IdColumn) != QString::number(diskId))
                continue;
            for (int k = 0; k < disk->childCount(); ++k)
                tags << disk->child(k)->text(SearchLostVolume::FileSystemColumn);
        }
        EXPECT_EQ(tags, QStringList{blkidType});
    }

    ASSERT_NE(ScanChosenTile([&](const QString& text) { return text == volumeName; }, volumeName), nullptr);
    EXPECT_EQ(App().bDeepScan, 1) << "the quick scan found nothing it knows and goes on deep";
    QStringList carved;
    const QMap<QString, QString> listing = ResultListing();
    for (auto it = listing.begin(); it != listing.end(); ++it)
        if (it.key().startsWith(QLatin1String("Raw Data/JPEG/")))
            carved << it.value();
    EXPECT_EQ(carved, QStringList{QStringLiteral("r %1").arg(jpeg.size())}) << listing.keys().join(", ").toStdString();
}

// Tagged with nothing in the drive list (no file system's signature is left
// and no tool names one), never "HFS+"; the scan chosen there finds the
// volume's geometry in its heap and, without the FAT, follows a root over two
// clusters by the entry set that runs into the second; the save writes every
// file as icat reads it from the intact volume.
TEST_F(UnknownFileSystemDisk, ExFatWithoutBootRegionsIsTaggedNothingAndItsScanSavesWhatIcatReads)
{
    const Case cases[] = {
        {"exfat-docs-8.img", false},   {"exfat-docs-32.img", false}, {"exfat-docs-32.img", true},
        {"exfat-docs-128.img", false}, {"exfat-root60.img", true},
    };
    LoopDeviceLock loopLock;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.image) + (c.fat ? ", FAT zeroed" : ""));
        const QString intact = FixturePath(QLatin1String(c.image));
        const QMap<QString, QByteArray> live = IcatLiveFilesByName(intact);
        ASSERT_FALSE(live.isEmpty());
        TempDir dir;
        const QString image = ExFatDamagedCopy(dir, intact, true, c.fat);
        ASSERT_FALSE(image.isEmpty());
        AttachedLoop loop(image, false);
        ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();

        const Drive volume = UntaggedVolumeOf(loop.node());
        ASSERT_NE(volume.dwParentId, 0u) << "the disk is not offered";
        const QString volumeName = DisplayNameOf(volume);
        const FileSystemRow* row = FileSystems::ByDrive(volume.bFileSystem);
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->name, "");

        SetModalAnswerer([](QDialog&) { return int(QDialog::Accepted); });
        ScanResults* w = ScanChosenTile([&](const QString& text) { return text == volumeName; }, volumeName);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(App().bDeepScan, 1) << "no boot sector: the scan goes on deep";
        EXPECT_EQ(App().m_pExFAT->m_nFatMode, c.fat ? 2 : 0) << "the geometry is found in the heap";
        CloseAllScanSummaries();

        TempDir dest;
        const QStringList ends = SaveMarkedTo(w, dest.path());
        ASSERT_FALSE(ends.isEmpty());
        const QSavingFilesThread& thread = w->SavingFilesThread();
        const auto written = WrittenByName(dest.path());
        quint32 equal = 0;
        for (auto it = written.cbegin(); it != written.cend(); ++it) {
            ASSERT_TRUE(live.contains(it.key())) << qPrintable(it.key()) << " is no file of the volume";
            equal += it.value() == live[it.key()] ? 1 : 0;
        }
        EXPECT_GE(equal, thread.SavedFiles()) << "every file counted saved is what icat reads";
        const QString end = ends.value(0);
        EXPECT_EQ(written.keys(), live.keys());
        EXPECT_EQ(equal, quint32(live.size()));
        EXPECT_EQ(thread.SavedFiles(), quint32(live.size()));
        EXPECT_TRUE(thread.AllSaved()) << end.toStdString();
        EXPECT_TRUE(end.contains(QStringLiteral("saved successfully"))) << end.toStdString();
        delete App().m_pScanResults;
        App().m_pScanResults = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QMutexLocker lock(&DriveListLock());
        FreeDriveList();
        App().m_pCurrentDrive = nullptr;
    }
}

// A FAT16 partition of a GUID table (sgdisk, mkfs.fat, mtools) whose boot
// sector is gone: the basic-data type names no one file system, so the row is
// tagged nothing, never "FAT16" or "HFS+"; the scan chosen there finds its
// folders without the boot sector and the save writes what icat reads from the
// intact volume.
TEST_F(UnknownFileSystemDisk, GptFatWithoutBootSectorIsTaggedNothingAndItsScanSavesWhatIcatReads)
{
    TempDir dir;
    const QString fat = dir.file(QStringLiteral("fat.img"));
    {
        QFile f(fat);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(16 << 20));
    }
    bool ok = false;
    RunHost(QStringLiteral("mkfs.fat"), {QStringLiteral("-F"), QStringLiteral("16"), QStringLiteral("-s"),
                                        QStringLiteral("4"), QStringLiteral("-n"), QStringLiteral("GPTFAT"), fat}, &ok);
    ASSERT_TRUE(ok) << "mkfs.fat failed";
    RunHost(QStringLiteral("mmd"), {QStringLiteral("-i"), fat, QStringLiteral("::/DOCS")}, &ok);
    ASSERT_TRUE(ok) << "mtools failed";
    const struct { const char* name; int size; } files[] = {
        {"/ROOT1.TXT", 700}, {"/ROOT2.BIN", 9000}, {"/DOCS/NOTE.TXT", 1500}, {"/DOCS/DATA.BIN", 20000}};
    for (const auto& f : files) {
        const QString src = dir.file(QStringLiteral("src"));
        QFile out(src);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        for (int i = 0; i < f.size; ++i)
            out.putChar(char('a' + (i * 13 + f.size) % 26));
        out.close();
        RunHost(QStringLiteral("mcopy"), {QStringLiteral("-i"), fat, src, QStringLiteral("::") + QLatin1String(f.name)},
                &ok);
        ASSERT_TRUE(ok) << "mcopy failed";
    }
    const QMap<QString, QByteArray> live = IcatLiveFilesByName(fat);
    ASSERT_EQ(live.size(), 4);

    const QString image = dir.file(QStringLiteral("gpt.img"));
    {
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(20 << 20));
    }
    RunHost(QStringLiteral("sgdisk"), {QStringLiteral("-n"), QStringLiteral("1:2048:34815"), QStringLiteral("-t"),
                                       QStringLiteral("1:0700"), QStringLiteral("-c"), QStringLiteral("1:GPTDATA"), image},
            &ok);
    ASSERT_TRUE(ok) << "sgdisk failed";
    {
        QFile src(fat);
        QFile dst(image);
        ASSERT_TRUE(src.open(QIODevice::ReadOnly) && dst.open(QIODevice::ReadWrite) && dst.seek(2048 * 512));
        QByteArray bytes = src.readAll();
        bytes.replace(0, 512, QByteArray(512, '\0'));   // the boot sector
        ASSERT_EQ(dst.write(bytes), bytes.size());
    }

    LoopDeviceLock loopLock;
    AttachedLoop loop(image, true);
    ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();
    const Drive volume = LoadVolumeOf(loop.node());
    ASSERT_NE(volume.dwParentId, 0u) << "the partition is not offered";
    const QString volumeName = DisplayNameOf(volume);
    EXPECT_EQ(volume.llStartSector, 2048u);
    EXPECT_EQ(volume.bFileSystem, kDriveUnnamed);
    const QByteArray tag = GetTextField(volume.FileSystemName, sizeof volume.FileSystemName);
    EXPECT_FALSE(tag.startsWith("FAT") || tag.startsWith("HFS")) << tag.toStdString();

    ScanResults* w = ScanChosenTile([&](const QString& text) { return text == volumeName; }, volumeName);
    ASSERT_NE(w, nullptr);
    CloseAllScanSummaries();
    TempDir dest;
    const QStringList ends = SaveMarkedTo(w, dest.path());
    ASSERT_FALSE(ends.isEmpty());
    const auto written = WrittenByName(dest.path());
    quint32 equal = 0;
    for (auto it = written.cbegin(); it != written.cend(); ++it) {
        if (!live.contains(it.key()))
            continue;   // carved copies keep numbers for names
        EXPECT_EQ(it.value(), live[it.key()]) << qPrintable(it.key());
        equal += it.value() == live[it.key()] ? 1 : 0;
    }
    EXPECT_EQ(equal, quint32(live.size())) << QStringList(written.keys()).join(", ").toStdString();
    EXPECT_TRUE(!ends.value(0).contains(QStringLiteral("saved successfully")) || equal == quint32(live.size()))
        << ends.value(0).toStdString();
}

// A UDF made by mkudffs on a 16 MiB file of the folder; empty when it failed.
QString MakeUdf(const TempDir& dir, const QString& name, const QStringList& options)
{
    const QString udf = dir.file(name);
    QFile f(udf);
    if (!f.open(QIODevice::WriteOnly) || !f.resize(16 << 20))
        return {};
    f.close();
    bool ok = false;
    RunHost(QStringLiteral("mkudffs"), QStringList{QStringLiteral("--media-type=hd")} << options << udf, &ok);
    return ok ? udf : QString();
}

// The row names the disc's file system and its scan is the disc scan; a UDF
// of 512-byte blocks, which the disc readers (2,048-byte sectors) cannot take,
// keeps the name the system gives it and is searched as a disk of no file
// system a scanner here reads. The ISO's save writes each of its files as icat
// reads them, in each of its trees, and so does the save of a UDF bridge disc
// (genisoimage), which the system names UDF.
TEST_F(UnknownFileSystemDisk, DiscFileSystemOnAWholeDiskIsNamedSoAndScannedAsADisc)
{
    TempDir dir;
    const QString content = dir.file(QStringLiteral("content"));
    ASSERT_TRUE(QDir().mkpath(content + QStringLiteral("/sub")));
    {
        QFile a(content + QStringLiteral("/a.txt"));
        ASSERT_TRUE(a.open(QIODevice::WriteOnly));
        a.write("hello\n");
        QFile b(content + QStringLiteral("/sub/b.bin"));
        ASSERT_TRUE(b.open(QIODevice::WriteOnly));
        for (int i = 0; i < 5000; ++i)
            b.putChar(char(i * 7));
    }
    const QString iso = dir.file(QStringLiteral("disc.iso"));
    bool ok = false;
    RunHost(QStringLiteral("xorriso"),
            {QStringLiteral("-as"), QStringLiteral("mkisofs"), QStringLiteral("-quiet"), QStringLiteral("-R"),
             QStringLiteral("-V"), QStringLiteral("DISCVOL"), QStringLiteral("-o"), iso, content},
            &ok);
    ASSERT_TRUE(ok) << "xorriso is missing or failed";
    const QString udf = MakeUdf(dir, QStringLiteral("disc.udf"), {"--blocksize=2048", "--label=UDFVOL"});
    const QString udf512 = MakeUdf(dir, QStringLiteral("disc512.udf"), {"--blocksize=512", "--label=UDF512"});
    ASSERT_FALSE(udf.isEmpty() || udf512.isEmpty()) << "mkudffs (udftools) is missing or failed";
    const QString bridge = dir.file(QStringLiteral("bridge.iso"));   // ISO 9660 and UDF over the same files
    RunHost(QStringLiteral("genisoimage"),
            {QStringLiteral("-quiet"), QStringLiteral("-udf"), QStringLiteral("-V"), QStringLiteral("BRIDGE"),
             QStringLiteral("-o"), bridge, content},
            &ok);
    ASSERT_TRUE(ok) << "genisoimage is missing or failed";
    const QMap<QString, QByteArray> live = IcatLiveFilesByName(iso, true);
    ASSERT_EQ(live.keys(), (QStringList{"a.txt", "b.bin"}));

    struct Disc { QString image; const char* tag; bool disc; const char* volume; bool save; };
    const Disc discs[] = {
        {iso, "ISO 9660", true, "DISCVOL (Rock Ridge)", true}, {bridge, "UDF", true, nullptr, true},
        {udf, "UDF", true, "UDFVOL", false},                   {udf512, "UDF", false, nullptr, false}};
    LoopDeviceLock loopLock;
    for (const Disc& c : discs) {
        SCOPED_TRACE(c.image.toStdString());
        AttachedLoop loop(c.image, false);
        ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();
        const Drive volume = LoadVolumeOf(loop.node());
        ASSERT_NE(volume.dwParentId, 0u) << "the disk is not offered";
        const QString volumeName = DisplayNameOf(volume);
        EXPECT_EQ(GetTextField(volume.FileSystemName, sizeof volume.FileSystemName).toStdString(), c.tag);
        EXPECT_EQ(volume.bFileSystem, kDriveUnnamed) << "no volume scanner reads it";
        ScanResults* w = ScanChosenTile([&](const QString& text) { return text == volumeName; }, volumeName);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(App().bOpticalSource, c.disc ? 1 : 0) << "the disc scan read it";
        const QMap<QString, QString> listing = ResultListing();
        if (c.volume) {
            const QString base = QStringLiteral("Session 1/Track 1/") + QLatin1String(c.volume);
            EXPECT_EQ(listing.value(base), QStringLiteral("d")) << listing.keys().join(", ").toStdString();
        }
        if (c.image == iso) {
            EXPECT_EQ(listing.value("Session 1/Track 1/DISCVOL (Rock Ridge)/a.txt"), "r 6");
            EXPECT_EQ(listing.value("Session 1/Track 1/DISCVOL (Rock Ridge)/sub/b.bin"), "r 5000");
        }
        if (c.save) {
            CloseAllScanSummaries();
            TempDir dest;
            const QStringList ends = SaveMarkedTo(w, dest.path());
            ASSERT_FALSE(ends.isEmpty());
            const auto written = WrittenByName(dest.path());
            QSet<QString> names;
            for (auto it = written.cbegin(); it != written.cend(); ++it) {
                const QString name = it.key().toLower();
                ASSERT_TRUE(live.contains(name)) << qPrintable(it.key()) << " is no file of the disc";
                EXPECT_EQ(it.value(), live[name]) << qPrintable(it.key());
                names << name;
            }
            EXPECT_EQ(names.size(), live.size());
            EXPECT_EQ(w->SavingFilesThread().SavedFiles(), quint32(written.size()));
            EXPECT_TRUE(ends.value(0).contains(QStringLiteral("saved successfully"))) << ends.value(0).toStdString();
        }
        CloseAllScanSummaries();
        delete App().m_pScanResults;
        App().m_pScanResults = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (App().hOpticalDevice > 0)
            ::close(App().hOpticalDevice);
        App().hOpticalDevice = 0;
        App().bOpticalSource = 0;
        ResultStore().ClearResultLists();
        QMutexLocker lock(&DriveListLock());
        FreeDriveList();
        App().m_pCurrentDrive = nullptr;
    }
}

// A FAT32 disk whose 32 reserved sectors (both boot sectors among them) are
// zeroed: tagged with nothing in the drive list; the scan chosen there places
// the volume by the FAT scanner's geometry search and goes on as a FAT scan,
// and the save writes every file of the root and of its folder as icat reads
// it from the intact volume, ending "saved successfully".
TEST_F(UnknownFileSystemDisk, Fat32WithoutReservedSectorsIsTaggedNothingAndItsScanSavesWhatIcatReads)
{
    const QString intact = FixturePath(QStringLiteral("fat32-tone.img"));
    const QMap<QString, QByteArray> live = IcatLiveFilesByName(intact);
    ASSERT_EQ(live.keys(), (QStringList{QStringLiteral("AFTER.TXT"), QStringLiteral("BEFORE.TXT"),
                                        QStringLiteral("TONE.WAV")}));
    LoopDeviceLock loopLock;
    TempDir dir;
    const QString image = dir.file(QStringLiteral("fat32-headless.img"));
    ASSERT_TRUE(QFile::copy(intact, image));
    {
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.write(QByteArray(32 * 512, '\0')) == 32 * 512);
    }
    AttachedLoop loop(image, false);
    ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();

    const Drive volume = UntaggedVolumeOf(loop.node());
    ASSERT_NE(volume.dwParentId, 0u) << "the disk is not offered";
    const QString volumeName = DisplayNameOf(volume);

    SetModalAnswerer([](QDialog&) { return int(QDialog::Accepted); });
    ScanResults* w = ScanChosenTile([&](const QString& text) { return text == volumeName; }, volumeName);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(App().bUntaggedScanAs, kDriveFat) << "the FAT scanner's search placed the volume";
    // The window shows what the FAT scan found: the volume's root and its folder.
    ASSERT_EQ(w->FolderTree()->topLevelItemCount(), 1) << "the results are shown, not \"No Data Found\"";
    const QTreeWidgetItem* root = w->FolderTree()->topLevelItem(0);
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_EQ(root->child(0)->text(0), QStringLiteral("SUB"));
    CloseAllScanSummaries();

    TempDir dest;
    const QStringList ends = SaveMarkedTo(w, dest.path());
    ASSERT_FALSE(ends.isEmpty()) << "the save ends with its message";
    const QSavingFilesThread& thread = w->SavingFilesThread();
    const auto written = WrittenByName(dest.path());
    EXPECT_EQ(written.keys(), live.keys());
    for (auto it = live.cbegin(); it != live.cend(); ++it)
        EXPECT_EQ(written.value(it.key()), it.value()) << qPrintable(it.key());
    EXPECT_EQ(thread.SavedFiles(), quint32(live.size()));
    EXPECT_TRUE(thread.AllSaved()) << ends.value(0).toStdString();
    EXPECT_TRUE(ends.value(0).contains(QStringLiteral("saved successfully"))) << ends.value(0).toStdString();
}

} // namespace
