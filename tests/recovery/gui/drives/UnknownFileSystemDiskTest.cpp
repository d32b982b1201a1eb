// Whole disks whose file system nothing here names, found by this machine's
// own drive discovery on loop devices: one no scanner here reads (ext4, made
// by mkfs.ext4), exFAT disks made by mkfs.exfat and exfat-fuse whose boot
// regions are gone, and a FAT32 disk by mkfs.fat and mtools without its
// reserved sectors.
#include "recovery/engine/fs/ResultListing.h"
#include "recovery/engine/fs/carving/CarvingPass.h"
#include "recovery/gui/results/RunUntil.h"
#include "recovery/gui/results/ScanFixture.h"
#include "recovery/gui/drives/TileScan.h"
#include "TestFiles.h"
#include "TestSupport.h"

#include "common/DriveList.h"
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
#include <QTreeWidget>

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

// The volume record discovery made for the loop disk; caller holds the lock.
const Drive* VolumeOf(const QString& node)
{
    QString bsd;
    for (const BlockMedium& m : ListWholeMedia())
        if (m.node == node)
            bsd = m.bsdName;
    const Drive* disk = nullptr;
    for (const Drive* d = pDriveListStart; d && !bsd.isEmpty(); d = d->pNext) {
        const QString path = GetUtf16Field(d->DevicePath, sizeof d->DevicePath, d->dwDevicePathBytes);
        if (d->dwParentId == 0 && path == QLatin1String("/dev/r") + bsd)
            disk = d;
        else if (disk && d->dwParentId == disk->dwId)
            return d;
    }
    return nullptr;
}

// The files a save wrote anywhere under the folder, by name.
QMap<QString, QByteArray> WrittenByName(const QString& folder)
{
    QMap<QString, QByteArray> files;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            files.insert(it.fileName(), f.readAll());
    }
    return files;
}

// The display name of the loop disk's volume, which the drive list offers
// tagged with nothing; empty when it is not offered.
QString UntaggedVolumeName(const QString& node)
{
    QMutexLocker lock(&DriveListLock());
    const Drive* volume = VolumeOf(node);
    if (!volume)
        return QString();
    EXPECT_EQ(GetTextField(volume->FileSystemName, sizeof volume->FileSystemName).toStdString(), "");
    EXPECT_EQ(volume->bFileSystem, kDriveUnnamed);
    const FileSystemRow* row = FileSystems::ByDrive(volume->bFileSystem);
    EXPECT_TRUE(row && QByteArray(row->name).isEmpty());
    return GetUtf16Field(volume->DisplayName, sizeof volume->DisplayName, volume->dwNameBytes);
}

// Saves every file of the results to the folder as the user does, through
// the saving window; the texts of the end message (empty: it never came).
QStringList SaveThroughWindow(ScanResults* w, const QString& destination)
{
    QStringList ends;
    SetModalAnswerer([&](QDialog& d) {
        if (auto* saving = qobject_cast<QSavingMainWindow*>(&d)) {
            saving->ui.DestinationLineEdit->setText(destination);
            saving->ui.StartRecoveryButton->setEnabled(true);
            saving->ui.StartRecoveryButton->click();
        } else if (auto* end = qobject_cast<ExtendedMediumMessageDlg*>(&d)) {
            ends << end->ui.textEdit->toPlainText();
        }
        return int(QDialog::Accepted);
    });
    w->OnRecover();
    RunUntil([&] { return w->SavingFilesThread().isFinished() && !App().bBusy && !ends.isEmpty(); });
    SetModalAnswerer([](QDialog&) { return int(QDialog::Accepted); });
    return ends;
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

    ReloadDriveList();
    QString volumeName;
    quint32 diskId = 0;
    {
        QMutexLocker lock(&DriveListLock());
        const Drive* volume = VolumeOf(loop.node());
        ASSERT_NE(volume, nullptr);
        volumeName = GetUtf16Field(volume->DisplayName, sizeof volume->DisplayName, volume->dwNameBytes);
        diskId = volume->dwParentId;
        EXPECT_EQ(QString::fromLatin1(GetTextField(volume->FileSystemName, sizeof volume->FileSystemName)), blkidType);
        const FileSystemRow* row = FileSystems::ByDrive(volume->bFileSystem);
        ASSERT_NE(row, nullptr);
        EXPECT_STRNE(row->name, "FAT32") << "the FAT scanner would read the volume";
        EXPECT_NE(volume->bPartitionType, 11);
    }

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
        QMap<QString, QByteArray> live;
        const auto byPath = IcatLiveFiles(intact);
        for (auto it = byPath.cbegin(); it != byPath.cend(); ++it)
            live.insert(it.key().section(QLatin1Char('/'), -1), it.value());
        ASSERT_FALSE(live.isEmpty());
        TempDir dir;
        const QString image = ExFatDamagedCopy(dir, intact, true, c.fat);
        ASSERT_FALSE(image.isEmpty());
        AttachedLoop loop(image, false);
        ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();

        ReloadDriveList();
        const QString volumeName = UntaggedVolumeName(loop.node());
        ASSERT_FALSE(volumeName.isEmpty()) << "the disk is not offered";

        SetModalAnswerer([](QDialog&) { return int(QDialog::Accepted); });
        ScanResults* w = ScanChosenTile([&](const QString& text) { return text == volumeName; }, volumeName);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(App().bDeepScan, 1) << "no boot sector: the scan goes on deep";
        EXPECT_EQ(App().m_pExFAT->m_nFatMode, c.fat ? 2 : 0) << "the geometry is found in the heap";
        CloseAllScanSummaries();

        TempDir dest;
        const QStringList ends = SaveThroughWindow(w, dest.path());
        ASSERT_FALSE(ends.isEmpty()) << "the save ends with its message";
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

// A FAT32 disk whose 32 reserved sectors (both boot sectors among them) are
// zeroed: tagged with nothing in the drive list; the scan chosen there places
// the volume by the FAT scanner's geometry search and goes on as a FAT scan,
// and the save writes every file of the root and of its folder as icat reads
// it from the intact volume, ending "saved successfully".
TEST_F(UnknownFileSystemDisk, Fat32WithoutReservedSectorsIsTaggedNothingAndItsScanSavesWhatIcatReads)
{
    const QString intact = FixturePath(QStringLiteral("fat32-tone.img"));
    QMap<QString, QByteArray> live;
    const auto byPath = IcatLiveFiles(intact);
    for (auto it = byPath.cbegin(); it != byPath.cend(); ++it)
        live.insert(it.key().section(QLatin1Char('/'), -1), it.value());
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

    ReloadDriveList();
    const QString volumeName = UntaggedVolumeName(loop.node());
    ASSERT_FALSE(volumeName.isEmpty()) << "the disk is not offered";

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
    const QStringList ends = SaveThroughWindow(w, dest.path());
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
