#include "ScopeGuards.h"
#include "RefreshDisks.h"
#include "recovery/gui/app/DriveLoadWait.h"
#include "common/DriveList.h"
#include "common/GetDisk.h"
#include "common/GetVol.h"
#include "common/DeviceLoadGate.h"
#include "common/DriveRows.h"
#include "platform/BlockDevices.h"
#include "recovery/engine/app/DriveInsertEjectInfo.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/app/MessageDialogs.h"
#include "recovery/gui/image/CreateImage.h"
#include "recovery/gui/image/CreatingImage.h"
#include "recovery/gui/image/ImageCreated.h"
#include "recovery/gui/image/LoadImageWindow.h"
#include "recovery/engine/fs/ImageTrailer.h"
#include "recovery/engine/image/ImageCheck.h"
#include "recovery/gui/image/SelectRegionDlg.h"
#include "recovery/gui/lostvolume/SearchLostVolume.h"
#include "recovery/gui/drives/CustomDriveWidget.h"
#include "recovery/gui/drives/DriveListWindow.h"
#include "recovery/gui/results/ScanResults.h"
#include "recovery/gui/results/ScanSummary.h"
#include "recovery/gui/scanfile/LoadScanWindow.h"
#include "recovery/gui/results/ScanningGraph.h"
#include "../app/GuiTestSupport.h"
#include "TextFits.h"
#include "ui/PathText.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include <sys/mount.h>

namespace {

// Answers every modal dialog in turn: the file dialog with a path, the
// question boxes with a button, messages with OK; keeps the texts shown.
class Answers
{
public:
    Answers(const QString& imagePath, const char* questionButton) : m_path(imagePath), m_button(questionButton)
    {
        SetModalAnswerer([this](QDialog& dialog) {
            if (auto* chooser = qobject_cast<QFileDialog*>(&dialog)) {
                proposed = chooser->selectedFiles().value(0);
                chooser->selectFile(m_path);
                return int(QDialog::Accepted);
            }
            if (auto* text = dialog.findChild<QTextEdit*>())
                shown << WithoutPathMarks(text->toPlainText()).simplified();
            const char* name = dialog.findChild<QAbstractButton*>(m_button) ? m_button : "OkButton";
            if (auto* button = dialog.findChild<QAbstractButton*>(QString::fromLatin1(name)))
                button->click();
            return dialog.result();
        });
    }
    ~Answers() { SetModalAnswerer({}); }

    QStringList shown;
    QString proposed;

private:
    QString m_path;
    const char* m_button;
};

Drive* AddRecord(quint32 id, quint32 parent, const QString& name, const QString& devicePath)
{
    auto* d = new Drive();
    d->dwId = id;
    d->dwParentId = parent;
    d->dwKind = 1;
    d->dwSectorSize = 512;
    d->dwNameBytes = SetUtf16Field(d->DisplayName, sizeof d->DisplayName, name);
    d->dwDevicePathBytes = SetUtf16Field(d->DevicePath, sizeof d->DevicePath, devicePath);
    AppendToDriveList(d);
    return d;
}

QStringList RowNames(const QTreeWidget* tree)
{
    QStringList names;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* disk = tree->topLevelItem(i);
        names << disk->text(0);
        for (int c = 0; c < disk->childCount(); ++c)
            names << "  " + disk->child(c)->text(0);
    }
    return names;
}

QTreeWidgetItem* RowOf(QTreeWidget* tree, quint32 id)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(1) == QString::number(id))
            return *it;
    return nullptr;
}

class ImagingWindow : public ::testing::Test
{
protected:
    ImagingWindow()
    {
        App().strRunTogetherName = "Salvora";
        // Records another test left would answer to this test's ids.
        QMutexLocker lock(&DriveListLock());
        FreeDriveList();
    }
    ~ImagingWindow() override
    {
        window.reset();
        QMutexLocker lock(&DriveListLock());
        FreeDriveList();
        GlobalApp& app = App();
        app.m_pCurrentDrive = nullptr;
        app.nSelectedSourceId = -1;
        app.bRegionResetPending = app.bSameSourceClicked = 0;
        app.nSourceFirstSector = app.nSourceEndSector = app.nImageFirstSector = app.nImageEndSector = 0;
        app.bStopFlag = 0;
    }

    void Click(quint32 id)
    {
        QTreeWidgetItem* row = RowOf(window->DriveTree(), id);
        ASSERT_NE(row, nullptr) << id;
        window->OnDriveSelection(row, 0);
    }

    std::unique_ptr<CreateImage> window = std::make_unique<CreateImage>();
};

// Which records get a row, under which disk, in list order.
TEST_F(ImagingWindow, ListsHardDisksWithTheirVisibleVolumes)
{
    {
        QMutexLocker lock(&DriveListLock());
        AddRecord(1, 0, "Internal", "/dev/rdisk0");
        Drive* ipod = AddRecord(2, 0, "Pod", "/dev/rdisk1");
        ipod->bExternal = 1;
        ipod->bSpecialMedia = 1;
        AddRecord(3, 0, "Disc", "/dev/rdisk2")->dwKind = 2;
        AddRecord(4, 0, "Own", "/dev/rdisk3");
        Drive* usb = AddRecord(5, 0, "Stick", "/dev/rdisk4");
        usb->bExternal = 1;
        AddRecord(10, 1, "System", "/dev/rdisk0");
        AddRecord(11, 1, "Hidden", "/dev/rdisk0")->bHidden = 1;
        AddRecord(12, 1, "Free", "/dev/rdisk0")->bFreeOrSystem = 1;
        AddRecord(13, 1, "Data", "/dev/rdisk0");
        AddRecord(14, 4, "Other", "/dev/rdisk3");
        AddRecord(15, 4, "salVORA", "/dev/rdisk3");
        AddRecord(16, 2, "Music", "/dev/rdisk1");
        Drive* locked = AddRecord(17, 5, "Vault", "/dev/rdisk9");
        locked->bCoreStorage = 1;
        locked->bCoreStorageUnlocked = 1;
        SetUtf16Field(locked->PhysicalDevicePath, sizeof locked->PhysicalDevicePath, "/dev/rdisk4");
    }
    window->FillDriveTree();
    EXPECT_EQ(RowNames(window->DriveTree()),
              (QStringList{"Internal", "  System", "  Data", "Stick", "  Vault"}));
    EXPECT_FALSE(window->NextButton()->isEnabled());
}

// A click chooses the source and its whole range in 512-byte units.
TEST_F(ImagingWindow, AClickChoosesTheSourceAndItsRange)
{
    Drive* disk;
    Drive* volume;
    Drive* wide;
    {
        QMutexLocker lock(&DriveListLock());
        disk = AddRecord(1, 0, "Disk", "/dev/rdisk0");
        disk->llTotalBytes = 500107862016ull;
        volume = AddRecord(2, 1, "Volume", "/dev/rdisk0");
        volume->llStartSector = 409640;
        volume->llSectorCount = 975425848;
        wide = AddRecord(3, 1, "Wide", "/dev/rdisk0");
        wide->dwSectorSize = 4096;
        wide->llStartSector = 256;
        wide->llSectorCount = 1000;
    }
    window->FillDriveTree();
    struct Case {
        quint32 id;
        quint64 first, end;
    } cases[] = {{1, 0, 976773168}, {2, 409640, 975835488}, {3, 2048, 10048}};
    for (const Case& c : cases) {
        Click(c.id);
        EXPECT_EQ(App().nSelectedSourceId, qint32(c.id));
        EXPECT_EQ(App().nSourceFirstSector, c.first);
        EXPECT_EQ(App().nSourceEndSector, c.end);
        EXPECT_EQ(App().nImageEndSector, c.end);
        EXPECT_TRUE(window->NextButton()->isEnabled());
        EXPECT_TRUE(window->AdvancedButton()->isEnabled());
    }
    // A refill forgets the choice, so no stale record outlives a reload.
    window->FillDriveTree();
    EXPECT_EQ(App().m_pCurrentDrive, nullptr);
    EXPECT_FALSE(window->NextButton()->isEnabled());
}

// The first press after a new row shows the whole source; later presses, and
// a click on the same row, keep the range the user set.
TEST_F(ImagingWindow, TheRegionDialogKeepsTheUsersRange)
{
    {
        QMutexLocker lock(&DriveListLock());
        AddRecord(1, 0, "Disk", "/dev/rdisk0")->llTotalBytes = 1000 * 512;
    }
    window->FillDriveTree();
    Click(1);
    SelectRegionDlg* region = window->RegionDialog();
    window->OnAdvanceSettings();
    EXPECT_EQ(region->EndingSectorSpinBox->value(), 1000);
    region->EndingSectorSpinBox->setValue(700);
    region->StartingSectorSpinBox->setValue(100);
    region->CloseButton->click();
    EXPECT_EQ(App().nImageFirstSector, 100u);

    window->OnAdvanceSettings();
    EXPECT_EQ(region->StartingSectorSpinBox->value(), 100);
    region->CloseButton->click();
    Click(1);
    EXPECT_EQ(App().bSameSourceClicked, 1);
    window->OnAdvanceSettings();
    EXPECT_EQ(region->EndingSectorSpinBox->value(), 700);
    region->CloseButton->click();
    EXPECT_EQ(App().nImageEndSector, 700u);
}

TEST_F(ImagingWindow, ProposesANameFromTheSource)
{
    const QDateTime when(QDate(2017, 3, 9), QTime(14, 7, 31));
    Drive d{};
    struct Case {
        QString name, expected;
    } cases[] = {
        {"  Backup ", "Backup, Thu Mar 9 2017 14-07-31.dmg"},
        {"", "Untitled-Image, Thu Mar 9 2017 14-07-31.dmg"},
        {QString::fromUtf8("\xE6\x97\xA5"), "Untitled-Image.dmg"},
    };
    for (const Case& c : cases) {
        d.dwNameBytes = SetUtf16Field(d.DisplayName, sizeof d.DisplayName, c.name);
        std::memset(d.DisplayName + d.dwNameBytes, 0, sizeof d.DisplayName - d.dwNameBytes);
        EXPECT_EQ(CreateImage::ProposedImageName(d, when), c.expected);
    }
}

TEST_F(ImagingWindow, TheHistoryIsARingOfTen)
{
    QSettings store("Corvane", "SalvoraInfo");
    store.clear();
    auto entry = [&store](int i) {
        store.beginReadArray("Imaging");
        store.setArrayIndex(i);
        const QString path = store.value("Imaging").toString();
        store.endArray();
        return path;
    };
    CreatingImage::AddImageToHistory("/a.dmg");
    EXPECT_EQ(store.value("Imaging/size").toInt(), 1);
    EXPECT_EQ(store.value("ImagingCount").toInt(), 1);
    for (int i = 1; i < 10; ++i)
        CreatingImage::AddImageToHistory(QString("/p%1.dmg").arg(i));
    CreatingImage::AddImageToHistory("/eleventh.dmg");
    EXPECT_EQ(entry(0), "/eleventh.dmg");
    EXPECT_EQ(store.value("Imaging/size").toInt(), 10);
    EXPECT_EQ(store.value("ImagingCount").toInt(), 11);
    store.setValue("ImagingCount", 23);
    CreatingImage::AddImageToHistory("/x.dmg");
    EXPECT_EQ(entry(3), "/x.dmg");
    store.clear();
    store.setValue("ImagingCount", 9);
    store.beginWriteArray("Imaging");
    for (int i = 0; i < 4; ++i) {
        store.setArrayIndex(i);
        store.setValue("Imaging", "/old.dmg");
    }
    store.endArray();
    CreatingImage::AddImageToHistory("/y.dmg");
    EXPECT_EQ(entry(4), "/y.dmg");
    EXPECT_EQ(store.value("Imaging/size").toInt(), 5);
    EXPECT_EQ(store.value("ImagingCount").toInt(), 10);
    store.clear();
}

// A disk with a FAT volume and a mounted ext4 volume on a loop device: the
// destination check goes by devices, and a whole job runs through the windows.
class LoopImaging : public ImagingWindow
{
protected:
    void SetUp() override
    {
        backing = dir.file("disk.img");
        const QString made = MakePartitionedImage(backing, 40, "label: dos\nstart=2048, size=20480, type=c\nstart=22528, type=83\n");
        ASSERT_TRUE(made.isEmpty()) << made.toStdString();
        loop = std::make_unique<AttachedLoop>(backing);
        ASSERT_TRUE(loop->error().isEmpty()) << loop->error().toStdString();
        bool ok = false;
        RunHost("mkfs.fat", {"-F", "32", loop->node() + "p1"}, &ok);
        ASSERT_TRUE(ok) << "mkfs.fat is missing or failed";
        RunHost("mkfs.ext4", {"-q", "-F", loop->node() + "p2"}, &ok);
        ASSERT_TRUE(ok) << "mkfs.ext4 is missing or failed";
        mountPoint = dir.file("mnt");
        QDir().mkpath(mountPoint);
        ASSERT_EQ(::mount((loop->node() + "p2").toUtf8().constData(), mountPoint.toUtf8().constData(), "ext4", 0,
                          nullptr),
                  0)
            << "mounting the test volume needs root and ext4: " << std::strerror(errno);
        mounted = true;
        // Records as drive discovery makes them, named after the loop's medium.
        BlockMedium whole;
        for (const BlockMedium& m : ListWholeMedia())
            if (m.node == loop->node())
                whole = m;
        ASSERT_FALSE(whole.bsdName.isEmpty()) << "the loop disk is not among the media";
        const QList<BlockMedium> parts = ListPartitions(whole);
        ASSERT_EQ(parts.size(), 2);
        QMutexLocker lock(&DriveListLock());
        disk = AddRecord(100, 0, "Loop", "/dev/r" + whole.bsdName);
        disk->llTotalBytes = 40u << 20;
        Drive** volumes[] = {&first, &second};
        for (int i = 0; i < 2; ++i) {
            Drive* v = AddRecord(101 + i, 100, QString("Part%1").arg(i + 1), "/dev/r" + whole.bsdName);
            SetTextField(v->BsdName, sizeof v->BsdName, 23, parts[i].bsdName.toLatin1());
            v->llStartSector = quint64(parts[i].startSector);
            v->llSectorCount = quint64(parts[i].sizeBytes / 512);
            *volumes[i] = v;
        }
    }
    void TearDown() override
    {
        if (mounted)
            ::umount(mountPoint.toUtf8().constData());
    }

    LoopDeviceLock lock;
    TempDir dir;
    QString backing;
    QString mountPoint;
    bool mounted = false;
    std::unique_ptr<AttachedLoop> loop;
    Drive* disk = nullptr;
    Drive* first = nullptr;
    Drive* second = nullptr;
};

TEST_F(LoopImaging, TheDestinationCheckComparesDevices)
{
    const QString onSecond = mountPoint + "/image.dmg";
    // A disk name no medium answers to, however many disks the machine has.
    int unused = 0;
    for (const BlockMedium& m : ListWholeMedia())
        unused = qMax(unused, m.bsdName.mid(4).toInt() + 1000);
    const Drive* gone = AddRecord(190, 0, "Gone", "/dev/rdisk" + QString::number(unused));
    struct Case {
        const Drive* source;
        const char* button;
        bool allowed;
        const char* told;
    } cases[] = {
        {second, "ProceedButton", false, "Source and destination volume are same."},
        {disk, "ProceedButton", false, "Source and destination volume are same."},
        {first, "CancelButton", false, "The destination you have chosen is on the same source drive as source."},
        {first, "ProceedButton", true, "The destination you have chosen is on the same source drive as source."},
        {gone, "OkButton", false, "The destination cannot be checked."},
    };
    for (const Case& c : cases) {
        Answers answers(QString(), c.button);
        EXPECT_EQ(window->CheckDestination(onSecond, c.source, 0, 100), c.allowed) << c.told;
        ASSERT_FALSE(answers.shown.isEmpty());
        EXPECT_TRUE(answers.shown.first().contains(c.told)) << answers.shown.first().toStdString();
    }
    // Not the source's disk, but no room for the image.
    Answers answers(QString(), "OkButton");
    EXPECT_FALSE(window->CheckDestination(dir.file("big.dmg"), first, 0, 1ull << 40));
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_TRUE(answers.shown.first().contains("Insufficient space at destination."));
    EXPECT_TRUE(window->CheckDestination(dir.file("fits.dmg"), first, 0, 100));
}

TEST_F(LoopImaging, NextImagesTheChosenVolumeAndTellsTheOutcome)
{
    window->show();
    QTreeWidgetItem* row = RowOf(window->DriveTree(), first->dwId);
    ASSERT_NE(row, nullptr);
    window->OnDriveSelection(row, 0);
    const QString image = dir.file("volume");
    Answers answers(image, "OkButton");
    QSignalSpy back(window.get(), &CreateImage::OnGoBack);
    window->NextButton()->click();
    EXPECT_TRUE(answers.proposed.endsWith(".dmg"));
    ASSERT_TRUE(QTest::qWaitFor([&answers] { return !answers.shown.isEmpty(); }, 60000));
    EXPECT_TRUE(answers.shown.last().contains("Image Created Successfully.")) << answers.shown.last().toStdString();
    const QString written = image + ".dmg";
    EXPECT_EQ(QFileInfo(written).size(), 20480 * 512 + 516);
    bool same = false;
    RunHost("cmp", {"-n", QString::number(20480 * 512), written, backing, "0", QString::number(2048 * 512)}, &same);
    EXPECT_TRUE(same);
    ImageTrailer trailer;
    ASSERT_TRUE(ReadImageTrailer(written, &trailer));
    EXPECT_EQ(quint64{trailer.qwSectorCount}, 20480u);
    // The image just made is listed, and Back there leads to the create-image window.
    ImageCreated* created = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<ImageCreated*>(w); c && c->isVisible())
            created = c;
    ASSERT_NE(created, nullptr);
    ASSERT_EQ(created->VolumeTree()->topLevelItemCount(), 1);
    EXPECT_TRUE(created->VolumeTree()->topLevelItem(0)->text(0).startsWith(QFileInfo(written).fileName()));
    QPointer<ImageCreated> alive(created);
    created->OnBack();
    EXPECT_TRUE(WaitThroughDriveLoads([this] { return window->isVisible(); }))
        << "the way back leads to the create-image window";
    EXPECT_TRUE(QTest::qWaitFor([&alive] { return alive.isNull(); }, 5000));
    window->hide();
}

// The drive list as drive discovery makes it, over a loop disk with a FAT32
// and an NTFS partition: every row of that disk can be imaged, and the image
// of a volume is that partition's bytes.
class DiscoveredImaging : public ImagingWindow
{
protected:
    void SetUp() override
    {
        backing = dir.file("disk.img");
        const QString made =
            MakePartitionedImage(backing, 48, "label: dos\nstart=2048, size=40960, type=c\nstart=43008, type=7\n");
        ASSERT_TRUE(made.isEmpty()) << made.toStdString();
        loop = std::make_unique<AttachedLoop>(backing);
        ASSERT_TRUE(loop->error().isEmpty()) << loop->error().toStdString();
        bool ok = false;
        RunHost("mkfs.fat", {"-F", "32", "-n", "WALKFAT", loop->node() + "p1"}, &ok);
        ASSERT_TRUE(ok) << "mkfs.fat is missing or failed";
        RunHost("mkntfs", {"-Q", "-q", "-F", "-L", "WALKNTFS", loop->node() + "p2"}, &ok);
        ASSERT_TRUE(ok) << "mkntfs is missing or failed";
    }

    // Lists the machine's drives with the loop disk attached with its
    // partitions, or as one device whose volumes only its map tells.
    void Discover(bool partitions)
    {
        if (!partitions) {
            loop.reset();
            loop = std::make_unique<AttachedLoop>(backing, false);
            ASSERT_TRUE(loop->error().isEmpty()) << loop->error().toStdString();
        }
        for (const BlockMedium& m : ListWholeMedia())
            if (m.node == loop->node())
                diskPath = "/dev/r" + m.bsdName;
        ASSERT_FALSE(diskPath.isEmpty()) << "the loop disk is not among the media";
        QMutexLocker lock(&DriveListLock());
        FreeDriveList();
        GetDisk();
        GetVol volumes;
        volumes.GetMainDriveVolumes();
    }

    // The rows of the loop disk: the disk's, then its volumes'.
    QList<quint32> LoopRows()
    {
        window->FillDriveTree();
        QList<quint32> ids;
        QTreeWidget* tree = window->DriveTree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* disk = tree->topLevelItem(i);
            const Drive* record = FindDrive(disk->text(1).toUInt());
            if (!record || GetUtf16Field(record->DevicePath, sizeof record->DevicePath, record->dwDevicePathBytes)
                               != diskPath)
                continue;
            ids << record->dwId;
            for (int c = 0; c < disk->childCount(); ++c)
                ids << disk->child(c)->text(1).toUInt();
        }
        return ids;
    }

    LoopDeviceLock lock;
    TempDir dir;
    QString backing;
    QString diskPath;
    std::unique_ptr<AttachedLoop> loop;
};

QByteArray Md5Of(const QString& path, qint64 bytes)
{
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    hash.addData(f.read(bytes));
    return hash.result().toHex();
}

// A reload chooses the chosen disk again by what its medium is: the same file
// attached again is chosen, another file on the same loop device is not.
TEST_F(DiscoveredImaging, AReloadNeverChoosesAnotherMediumAtTheSameDevice)
{
    const QString other = dir.file("other.img");
    ASSERT_TRUE(QFile::copy(backing, other));
    // The reload also rebuilds the drive list window: none here.
    ScopedValue<DriveListWindow*> noListWindow(App().m_pDriveListWindow, nullptr);
    window->show();
    for (const bool sameFile : {true, false}) {
        SCOPED_TRACE(sameFile ? "the same file again" : "another file");
        Discover(true);
        const QList<quint32> rows = LoopRows();
        ASSERT_FALSE(rows.isEmpty());
        Click(rows[0]);
        ASSERT_NE(App().m_pCurrentDrive, nullptr);
        const QString node = loop->node();
        loop.reset();
        const auto detached = [&] {
            for (const BlockMedium& m : ListWholeMedia())
                if (m.node == node)
                    return false;
            return true;
        };
        ASSERT_TRUE(QTest::qWaitFor(detached, 10000)) << "the device stayed";
        loop = std::make_unique<AttachedLoop>(sameFile ? backing : other);
        ASSERT_EQ(loop->node(), node) << "the loop device was not used again";
        Discover(true);
        window->OnLoadingDrive();
        AnsweredPresses(window.get());
        EXPECT_EQ(App().m_pCurrentDrive != nullptr, sameFile);
    }
}

TEST_F(DiscoveredImaging, EveryListedRowPassesTheDestinationCheck)
{
    for (bool partitions : {true, false}) {
        SCOPED_TRACE(partitions ? "attached with its partitions" : "attached without them");
        Discover(partitions);
        const QList<quint32> rows = LoopRows();
        ASSERT_EQ(rows.size(), 3) << "the disk and its two volumes";
        for (quint32 id : rows) {
            SCOPED_TRACE(id);
            Click(id);
            ASSERT_NE(App().m_pCurrentDrive, nullptr);
            Answers answers(QString(), "OkButton");
            EXPECT_TRUE(window->CheckDestination(dir.file("row.dmg"), App().m_pCurrentDrive, 0, 100));
            EXPECT_TRUE(answers.shown.isEmpty()) << answers.shown.value(0).toStdString();
        }
    }
}

TEST_F(DiscoveredImaging, AVolumeImageIsItsPartitionAndTheTrailer)
{
    Discover(true);
    const QList<quint32> rows = LoopRows();
    ASSERT_EQ(rows.size(), 3);
    const quint32 fat = rows[1];
    window->show();
    Click(fat);
    ASSERT_EQ(App().nImageEndSector - App().nImageFirstSector, 40960u);
    const QString image = dir.file("fat");
    Answers answers(image, "OkButton");
    window->NextButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&answers] { return !answers.shown.isEmpty(); }, 60000));
    EXPECT_TRUE(answers.shown.last().contains("Image Created Successfully.")) << answers.shown.last().toStdString();
    const QString written = image + ".dmg";
    const qint64 bytes = 40960 * 512;
    ASSERT_EQ(QFileInfo(written).size(), bytes + 516);
    // The partition as dd reads it from the loop device.
    bool copied = false;
    RunHost("dd", {"if=" + loop->node() + "p1", "of=" + dir.file("dd.img"), "bs=1M", "status=none"}, &copied);
    ASSERT_TRUE(copied);
    EXPECT_EQ(Md5Of(written, bytes), Md5Of(dir.file("dd.img"), bytes));
    ImageTrailer trailer;
    ASSERT_TRUE(ReadImageTrailer(written, &trailer));
    EXPECT_EQ(quint64{trailer.qwSectorCount}, 40960u);
    // The image window goes the way a user leaves it.
    QPointer<ImageCreated> created;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<ImageCreated*>(w); c && c->isVisible())
            created = c;
    ASSERT_FALSE(created.isNull());
    created->OnBack();
    EXPECT_TRUE(WaitThroughDriveLoads([this] { return window->isVisible(); }));
    EXPECT_TRUE(QTest::qWaitFor([&created] { return created.isNull(); }, 5000));
    window->hide();
}

// The image of the whole disk, made through this window, searched for lost
// volumes from the image window that follows: the search lists the image and,
// under it, both volumes of its map.
TEST_F(DiscoveredImaging, SearchingTheNewImageListsItsVolumes)
{
    Discover(true);
    const QList<quint32> rows = LoopRows();
    ASSERT_EQ(rows.size(), 3);
    window->show();
    Click(rows[0]);
    const QString image = dir.file("disk");
    Answers answers(image, "OkButton");
    window->NextButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&answers] { return !answers.shown.isEmpty(); }, 60000));
    ASSERT_TRUE(answers.shown.last().contains("Image Created Successfully.")) << answers.shown.last().toStdString();
    QPointer<ImageCreated> created;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<ImageCreated*>(w); c && c->isVisible())
            created = c;
    ASSERT_FALSE(created.isNull());
    QTreeWidgetItem* top = created->VolumeTree()->topLevelItem(0);
    ASSERT_NE(top, nullptr);
    created->OnDriveSelection(top, 0);
    ASSERT_FALSE(created->SearchButton()->isHidden());
    created->SearchButton()->click();

    SearchLostVolume* search = App().m_pSearchLostVolume;
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(search->isVisible());
    EXPECT_FALSE(created->isVisible());
    search->SearchThread().wait();
    EXPECT_TRUE(QTest::qWaitFor([search] { return search->StopButton()->isHidden(); }, 180000));
    QTreeWidget* tree = search->VolumeTree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_TRUE(tree->topLevelItem(0)->text(0).startsWith(QStringLiteral("disk.dmg\n(")));
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 2) << "the FAT32 and the NTFS volume";

    // Back from the search shows the image window again.
    emit search->OnGoBack();
    EXPECT_TRUE(created->isVisible());
    created->hide();
    delete created.data();
    delete App().m_pSearchLostVolume;
    App().m_pSearchLostVolume = nullptr;
    bImageCreatedShown = 0;
    window->hide();
}

// A job that ends while its window is minimised brings the image window up in
// the state the imaging window was left in: maximised, or normal.
TEST(ImagingOutcome, TheImageWindowOpensAsTheImagingWindowWasLeft)
{
    TempDir dir;
    QFile source(dir.file("source.bin"));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write(QByteArray(4 << 20, 'x'));
    source.close();
    auto record = std::make_unique<Drive>();
    record->dwKind = 1;
    record->dwDevicePathBytes = SetUtf16Field(record->DevicePath, sizeof record->DevicePath, source.fileName());
    const ScopedValue<Drive*> current(App().m_pCurrentDrive, record.get());
    for (bool maximised : {true, false}) {
        SCOPED_TRACE(maximised ? "maximised" : "normal");
        Answers answers(QString(), "OkButton");
        auto* imaging = new CreatingImage(nullptr);
        imaging->show();
        if (maximised)
            imaging->showMaximized();
        QCoreApplication::processEvents();
        imaging->showMinimized();
        QCoreApplication::processEvents();
        imaging->StartImaging(dir.file(maximised ? "max" : "normal"), "0", "8192");
        ASSERT_TRUE(QTest::qWaitFor([&answers] { return !answers.shown.isEmpty(); }, 60000));
        EXPECT_TRUE(answers.shown.last().contains("Image Created Successfully.")) << answers.shown.last().toStdString();
        QPointer<ImageCreated> created;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* c = qobject_cast<ImageCreated*>(w); c && c->isVisible())
                created = c;
        ASSERT_FALSE(created.isNull());
        EXPECT_EQ(created->isMaximized(), maximised);
        EXPECT_FALSE(created->isMinimized());
        QPointer<CreatingImage> alive(imaging);
        delete created;
        EXPECT_TRUE(QTest::qWaitFor([&alive] { return alive.isNull(); }, 5000));
    }
    QSettings("Corvane", "SalvoraInfo").clear();
}

// The progress graph fills its 210 x 210 place, so the whole ring and its
// percentage are drawn, in the imaging's own phase colour whatever phase a
// scan before left.
TEST(ImagingOutcome, TheGraphFillsItsPlace)
{
    App().dwPhase = 5;   // a deep scan's last phase
    CreatingImage imaging;
    EXPECT_EQ(App().dwPhase, 2);
    imaging.show();
    QCoreApplication::processEvents();
    QCreateImageGraph* graph = imaging.Graph();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->size(), QSize(210, 210));
    EXPECT_EQ(graph->parentWidget()->size(), QSize(210, 210));
    EXPECT_EQ(graph->pos(), QPoint(0, 0));
    imaging.grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/creating-image.png"));
}

// The heading and its explanation show whole and apart, at the window's own
// size and maximised.
TEST_F(ImagingWindow, EveryTextOfThePageFits)
{
    window->show();
    for (const QSize size : {QSize(960, 650), QSize(1600, 1000), QSize()}) {
        if (size.isValid())
            window->resize(size);
        else
            window->showMaximized();
        QCoreApplication::processEvents();
        SCOPED_TRACE(testing::Message() << window->width() << "x" << window->height());
        int texts = 0;
        for (const QLabel* label : window->findChildren<QLabel*>()) {
            if (label->text().isEmpty() || !label->isVisible())
                continue;
            ++texts;
            EXPECT_EQ(TextCutReason(*label).toStdString(), "");
        }
        EXPECT_GE(texts, 2);
        const QLabel* heading = window->findChild<QLabel*>(QStringLiteral("HeadingLabel"));
        const QLabel* description = window->findChild<QLabel*>(QStringLiteral("DescriptionLabel"));
        ASSERT_TRUE(heading && description);
        const QRect headingRect(heading->mapTo(window.get(), QPoint(0, 0)), heading->size());
        const QRect descriptionRect(description->mapTo(window.get(), QPoint(0, 0)), description->size());
        EXPECT_FALSE(headingRect.intersects(descriptionRect)) << "the explanation is drawn under its title";
    }
}

// A job whose destination fills up tells so, and never claims success.
TEST(ImagingOutcome, AFullDestinationIsNotASuccess)
{
    TempDir dir;
    QByteArray data(4 << 20, 'x');
    QFile source(dir.file("source.bin"));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write(data);
    source.close();
    auto record = std::make_unique<Drive>();
    record->dwKind = 1;
    record->dwDevicePathBytes = SetUtf16Field(record->DevicePath, sizeof record->DevicePath, source.fileName());
    const QString small = dir.file("small");
    QDir().mkpath(small);
    ASSERT_EQ(::mount("tmpfs", small.toUtf8().constData(), "tmpfs", 0, "size=1m"), 0)
        << "mounting a small tmpfs needs root: " << std::strerror(errno);
    const ScopedValue<Drive*> current(App().m_pCurrentDrive, record.get());
    {
        Answers answers(QString(), "OkButton");
        auto* imaging = new CreatingImage(nullptr);
        QPointer<CreatingImage> alive(imaging);
        imaging->show();
        imaging->StartImaging(small + "/x.dmg", "0", "8192");
        ASSERT_TRUE(QTest::qWaitFor([&answers] { return !answers.shown.isEmpty(); }, 60000));
        EXPECT_TRUE(answers.shown.last().contains("the destination is full")) << answers.shown.last().toStdString();
        EXPECT_FALSE(answers.shown.last().contains("Successfully"));
        EXPECT_TRUE(QTest::qWaitFor([&alive] { return alive.isNull(); }, 5000));
    }
    QSettings("Corvane", "SalvoraInfo").clear();
    ::umount(small.toUtf8().constData());
}

} // namespace

// A disk chosen in the list while another comes and goes: PLUGA, a 16 MiB disk
// with one FAT16 partition, and FOREIGN, a 4 MiB unpartitioned FAT disk that is
// attached at a lower loop device than PLUGA's, so that it lists before it.
class RefreshedImaging : public ImagingWindow
{
protected:
    void SetUp() override
    {
        foreign = std::make_unique<RefreshDisk>(dir, "FOREIGN", 4, false);
        ASSERT_TRUE(foreign->error().isEmpty()) << foreign->error().toStdString();
        chosen = std::make_unique<RefreshDisk>(dir, label, 16, true);
        ASSERT_TRUE(chosen->error().isEmpty()) << chosen->error().toStdString();
        foreignNode = foreign->Node();
        foreign->Detach();
        ReloadDriveList();
        window->show();
        diskPath = chosen->DevicePath();
        ASSERT_NE(DiskRow(), nullptr) << "PLUGA is not listed";
        ASSERT_EQ(DiskRow()->childCount(), 1);
    }
    void TearDown() override { window->hide(); }

    QTreeWidgetItem* DiskRow() { return RowOn(window->DriveTree(), 1, diskPath, 0); }
    QTreeWidgetItem* VolumeRow() { return DiskRow() ? DiskRow()->child(0) : nullptr; }
    // The highlighted row and the source Next images are both PLUGA's FAT volume.
    void ExpectVolumeChosen()
    {
        QTreeWidgetItem* row = VolumeRow();
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(window->DriveTree()->currentItem(), row);
        EXPECT_TRUE(row->isSelected());
        EXPECT_TRUE(window->NextButton()->isEnabled());
        {
            QMutexLocker lock(&DriveListLock());
            const Drive* source = App().m_pCurrentDrive;
            ASSERT_NE(source, nullptr);
            EXPECT_EQ(RecordDisplayName(*source), label);
        }
        EXPECT_EQ(App().nImageEndSector - App().nImageFirstSector, (16u << 11) - 2048u);
    }
    QString Notice() const
    {
        const auto* notice = window->findChild<QLabel*>("ChoiceNotice");
        return notice && notice->isVisible() ? notice->text() : QString();
    }
    void TypeName()
    {
        window->DriveTree()->setFocus();
        window->DriveTree()->setCurrentItem(nullptr);
        QTest::keyClicks(window->DriveTree(), label);
    }

    LoopDeviceLock lock;
    TempDir dir;
    const QString label = UniqueLabel("PLUGA");
    std::unique_ptr<RefreshDisk> foreign;
    std::unique_ptr<RefreshDisk> chosen;
    QString foreignNode;
    QString diskPath;
    ScopedValue<DriveListWindow*> noListWindow{App().m_pDriveListWindow, nullptr};
};

// Chosen by typing its name or by a click, PLUGA stays chosen, and in its place,
// through a refresh that renumbers the records and brings FOREIGN, whose loop
// device comes first, and through one while the file dialog is open; the image
// holds PLUGA's partition byte for byte.
TEST_F(RefreshedImaging, TheChosenVolumeIsImagedAfterRefreshesMovedTheRows)
{
    for (const bool typed : {true, false}) {
        SCOPED_TRACE(typed ? "typed" : "clicked");
        window->FillDriveTree();
        if (typed)
            TypeName();
        else
            ClickRow(window->DriveTree(), VolumeRow());
        AnsweredPresses(window.get());
        ExpectVolumeChosen();
        const int before = TopLevelIndexOf(window->DriveTree(), DiskRow());
        foreign->Attach(foreignNode);
        ASSERT_TRUE(foreign->error().isEmpty()) << foreign->error().toStdString();
        RefreshDrives(window.get());
        ExpectVolumeChosen();
        EXPECT_EQ(TopLevelIndexOf(window->DriveTree(), DiskRow()), before) << "FOREIGN comes after the rows that stay";
        foreign->Detach();
        RefreshDrives(window.get());
        ExpectVolumeChosen();
    }

    // A refresh while the file dialog stands, FOREIGN coming back meanwhile.
    const QString image = dir.file("pluga");
    Answers answers(image, "OkButton");
    SetModalAnswerer([&](QDialog& dialog) {
        if (auto* chooser = qobject_cast<QFileDialog*>(&dialog)) {
            foreign->Attach(foreignNode);
            RefreshDrives(window.get());
            chooser->selectFile(image);
            return int(QDialog::Accepted);
        }
        if (auto* text = dialog.findChild<QTextEdit*>())
            answers.shown << text->toPlainText().simplified();
        if (auto* ok = dialog.findChild<QAbstractButton*>("OkButton"))
            ok->click();
        return dialog.result();
    });
    window->NextButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&answers] { return !answers.shown.isEmpty(); }, 60000));
    EXPECT_TRUE(answers.shown.last().contains("Image Created Successfully.")) << answers.shown.last().toStdString();
    bool copied = false;
    RunHost("dd", {"if=" + chosen->Node() + "p1", "of=" + dir.file("p1.img"), "bs=1M", "status=none"}, &copied);
    ASSERT_TRUE(copied);
    const qint64 bytes = QFileInfo(dir.file("p1.img")).size();
    ASSERT_EQ(QFileInfo(image + ".dmg").size(), bytes + 516);
    bool same = false;
    RunHost("cmp", {"-n", QString::number(bytes), image + ".dmg", dir.file("p1.img")}, &same);
    EXPECT_TRUE(same) << "the image is not PLUGA's partition";

    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* created = qobject_cast<ImageCreated*>(w)) {
            created->hide();
            created->deleteLater();
        }
    bImageCreatedShown = 0;
}

// PLUGA detached: a start is refused naming it, and the refresh that follows
// clears the choice and says so.
TEST_F(RefreshedImaging, AGoneChoiceIsRefusedByNameAndCleared)
{
    ClickRow(window->DriveTree(), VolumeRow());
    AnsweredPresses(window.get());
    ExpectVolumeChosen();
    chosen->Detach();
    Answers answers(dir.file("never"), "OkButton");
    window->NextButton()->click();
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_TRUE(answers.shown[0].contains("\"" + label + "\" is no longer attached")) << answers.shown[0].toStdString();
    EXPECT_TRUE(answers.proposed.isEmpty()) << "the file dialog came";
    EXPECT_FALSE(QFileInfo::exists(dir.file("never.dmg")));

    RefreshDrives(window.get());
    EXPECT_EQ(window->DriveTree()->currentItem(), nullptr);
    EXPECT_EQ(App().m_pCurrentDrive, nullptr);
    EXPECT_FALSE(window->NextButton()->isEnabled());
    EXPECT_TRUE(Notice().contains("\"" + label + "\" is no longer attached")) << Notice().toStdString();
}

// A name typed and Next pressed while a refresh runs: both are answered once
// the list stands, on PLUGA; so is Back.
TEST_F(RefreshedImaging, PressesDuringARefreshAreAnsweredAfterIt)
{
    Answers answers(QString(), "OkButton");
    SetModalAnswerer([&](QDialog& dialog) {
        if (auto* chooser = qobject_cast<QFileDialog*>(&dialog))
            answers.proposed = chooser->selectedFiles().value(0);
        return int(QDialog::Rejected);
    });
    window->OnWidgetDisable();
    TypeName();
    window->OnCreateImage();
    EXPECT_TRUE(answers.proposed.isEmpty()) << "answered before the list stands";
    ReloadDriveList();
    window->OnLoadingDrive();
    AnsweredPresses(window.get());
    ExpectVolumeChosen();
    EXPECT_TRUE(QFileInfo(answers.proposed).fileName().startsWith(label + ", ")) << answers.proposed.toStdString();

    // Back, pressed during the next refresh, leaves once the list stands.
    window->OnWidgetDisable();
    window->OnBack();
    EXPECT_TRUE(window->isVisible());
    ReloadDriveList();
    window->OnLoadingDrive();
    AnsweredPresses(window.get());
    EXPECT_FALSE(window->isVisible());
}

// During a refresh the tasks menu is at hand, and Load Scan and Load Image
// open their windows once the list stands; the items that do not answer here
// look greyed.
TEST_F(RefreshedImaging, TheTasksMenuOpensItsWindowsOnceTheListStands)
{
    EXPECT_FALSE(window->TasksAction(0)->isEnabled()) << "Save Scan: nothing was scanned here";
    EXPECT_FALSE(window->TasksAction(2)->isEnabled()) << "Create Image: this is the imaging window";
    {
        SCOPED_TRACE("Load Scan");
        const std::unique_ptr<LoadScanWindow> opened(TaskChosenDuringARefresh<LoadScanWindow>(window.get(), 1));
        EXPECT_NE(opened, nullptr);
    }
    {
        SCOPED_TRACE("Load Image");
        const std::unique_ptr<LoadImageWindow> opened(TaskChosenDuringARefresh<LoadImageWindow>(window.get(), 3));
        EXPECT_NE(opened, nullptr);
    }
}

TEST_F(RefreshedImaging, TheCloseOfTheTitleBarIsAskedAboutOnceTheListStands)
{
    Answers answers(QString(), "NoButton");
    CloseDuringARefresh(window.get(), answers.shown);
}

// A page left while the list is being rebuilt (a question or a file chooser
// open when the refresh began, answered after) still ends the load it showed,
// by either of its ends: Back on the other page is then answered.
TEST_F(RefreshedImaging, APageLeftDuringARefreshLetsTheOtherAnswerAfterIt)
{
    const AtExit loadingFlag([saved = App().bDriveListLoading.load()] { App().bDriveListLoading = saved; });
    const ScopedValue<QMainWindow*> noHome(App().m_pMainWindow, nullptr);
    SearchLostVolume lostVolume;
    struct Case {
        const char* what;
        QMainWindow* left;
        QMainWindow* other;
        std::function<void()> refreshing, ends, back;
    };
    CreateImage* imaging = window.get();
    const std::vector<Case> cases = {
        {"Create Image, its list refilled", imaging, &lostVolume, [=] { imaging->OnWidgetDisable(); },
         [=] { imaging->OnLoadingDrive(); }, [&] { lostVolume.OnBack(); }},
        {"Create Image, on its way home", imaging, &lostVolume, [=] { imaging->OnWidgetDisable(); },
         [=] { imaging->OnReLoadingDrive(); }, [&] { lostVolume.OnBack(); }},
        {"lost volume, its list refilled", &lostVolume, imaging, [&] { lostVolume.OnWidgetDisable(); },
         [&] { lostVolume.OnLoadingDrive(); }, [=] { imaging->OnBack(); }},
        {"lost volume, on its way back", &lostVolume, imaging, [&] { lostVolume.OnWidgetDisable(); },
         [&] { lostVolume.OnReLoadingDrive(); }, [=] { imaging->OnBack(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.other->hide();
        c.left->show();
        c.refreshing();
        c.left->hide();
        ReloadDriveList();
        c.ends();
        EXPECT_EQ(App().bDriveListLoading, 0) << "the load is still marked as running";
        c.other->show();
        c.back();
        QMainWindow* other = c.other;
        EXPECT_TRUE(QTest::qWaitFor([other] { return !other->isVisible(); }, 60000)) << "Back was not answered";
        // Each case starts from a list that stands.
        App().bDriveListLoading = 0;
    }
}

// Scrolled away from the chosen row in a list longer than the page shows, the
// user sees the same rows in the same places through a refresh that brings a
// disk and one that takes it away; the choice stands, and a click where a row
// was seen before the refreshes chooses that row.
TEST_F(RefreshedImaging, ARefreshLeavesTheListWhereTheUserScrolledIt)
{
    QTreeWidget* tree = window->DriveTree();
    std::vector<std::unique_ptr<RefreshDisk>> fillers;
    ASSERT_TRUE(ScrollAwayFrom(tree, [this] { return VolumeRow(); }, [this] { window->FillDriveTree(); }, dir, fillers))
        << "the list does not scroll past PLUGA";
    ClickRow(tree, VolumeRow());
    AnsweredPresses(window.get());
    ExpectVolumeChosen();
    ASSERT_TRUE(ScrollAwayFrom(tree, [this] { return VolumeRow(); }, [] {}, dir, fillers));
    const ListView seen = ListView::Of(tree);
    ASSERT_FALSE(seen.atMiddle.isEmpty());
    for (const bool attach : {true, false}) {
        SCOPED_TRACE(attach ? "a disk attached" : "the disk detached");
        if (attach) {
            foreign->Attach(foreignNode);
            ASSERT_TRUE(foreign->error().isEmpty()) << foreign->error().toStdString();
        } else {
            foreign->Detach();
        }
        RefreshDrives(window.get());
        EXPECT_EQ(ListView::Of(tree), seen);
        ExpectVolumeChosen();
    }
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, ListView::Middle(tree));
    AnsweredPresses(window.get());
    EXPECT_EQ(Shown(tree->currentItem()).toStdString(), seen.atMiddle.toStdString());
    EXPECT_TRUE(window->Choice().IsSet());
}

// A row chosen while the list is being rebuilt, by a click, by typing its name
// or by the arrow keys, leaves Next at hand under the refreshing notice; Next
// pressed then asks where the image of that row goes once the list stands.
TEST_F(RefreshedImaging, NextPressedAfterARowChosenDuringARefreshActsOnThatRow)
{
    QTreeWidget* tree = window->DriveTree();
    for (const char* how : {"clicked", "typed", "arrow"}) {
        SCOPED_TRACE(how);
        window->ResetSelection();
        window->FillDriveTree();
        QString proposed;
        SetModalAnswerer([&proposed](QDialog& dialog) {
            if (auto* chooser = qobject_cast<QFileDialog*>(&dialog))
                proposed = chooser->selectedFiles().value(0);
            return int(QDialog::Rejected);
        });
        const AtExit noAnswers([] { SetModalAnswerer({}); });
        window->OnWidgetDisable();
        if (QLatin1String(how) == "clicked") {
            ClickRow(tree, VolumeRow());
        } else if (QLatin1String(how) == "typed") {
            TypeName();
        } else {
            tree->setFocus();
            tree->setCurrentItem(DiskRow());
            QTest::keyClick(tree, Qt::Key_Down);
        }
        EXPECT_TRUE(window->NextButton()->isEnabled()) << "Next, which will answer, looks greyed";
        window->NextButton()->click();
        EXPECT_TRUE(proposed.isEmpty()) << "answered before the list stands";
        ReloadDriveList();
        window->OnLoadingDrive();
        AnsweredPresses(window.get());
        ExpectVolumeChosen();
        EXPECT_TRUE(QFileInfo(proposed).fileName().startsWith(label + ", ")) << proposed.toStdString();
    }
}

// A row clicked while the list is being rebuilt whose disk that rebuild no
// longer finds: Next, pressed then, is refused naming it, and the page says
// it is not chosen; nothing asks for a destination.
TEST_F(RefreshedImaging, NextPressedForARowTheRefreshTookAwayIsRefusedByName)
{
    foreign->Attach(foreignNode);
    ASSERT_TRUE(foreign->error().isEmpty()) << foreign->error().toStdString();
    ReloadDriveList();
    window->FillDriveTree();
    QTreeWidgetItem* row = RowOn(window->DriveTree(), 1, foreign->DevicePath(), 0);
    ASSERT_NE(row, nullptr);
    if (row->childCount() > 0)
        row = row->child(0);   // the FAT volume, by its label
    const QString name = row->text(0).trimmed();
    Answers answers(dir.file("never"), "OkButton");
    window->OnWidgetDisable();
    ClickRow(window->DriveTree(), row);
    window->NextButton()->click();
    foreign->Detach();
    ReloadDriveList();
    window->OnLoadingDrive();
    AnsweredPresses(window.get());
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_TRUE(answers.shown[0].contains("\"" + name + "\" is no longer chosen")) << answers.shown[0].toStdString();
    EXPECT_TRUE(answers.proposed.isEmpty()) << "the file dialog came";
    EXPECT_TRUE(Notice().contains("\"" + name + "\", chosen while the list was being refreshed, is no longer listed"))
        << Notice().toStdString();
    EXPECT_FALSE(window->NextButton()->isEnabled());
    EXPECT_FALSE(window->Choice().IsSet());
}

// While `refreshing` has the window show a refresh of the drive list, its
// settings button opens its menu, with Settings in it to choose.
void PressSettingsDuring(QWidget* page, const std::function<void()>& refreshing)
{
    page->show();
    refreshing();
    QPushButton* settings = nullptr;
    for (QPushButton* b : page->findChildren<QPushButton*>())
        if (b->menu() && !b->menu()->actions().isEmpty() && b->menu()->actions()[0]->text() == "Settings...")
            settings = b;
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isEnabled()) << "Settings looks greyed";
    bool menuShown = false;
    QTimer inMenu;
    inMenu.setSingleShot(true);
    QObject::connect(&inMenu, &QTimer::timeout, [&] {
        QWidget* popup = QApplication::activePopupWidget();
        menuShown = popup && popup == settings->menu() && settings->menu()->actions()[0]->isEnabled();
        if (popup)
            popup->close();
    });
    inMenu.start(0);
    QTest::mouseClick(settings, Qt::LeftButton);
    EXPECT_TRUE(menuShown) << "no menu with Settings to choose";
}

// The settings button of either window that lists drives opens its menu while
// the list is rebuilt.
TEST_F(ImagingWindow, SettingsOpensItsMenuDuringARefresh)
{
    const ScopedValue<DriveListWindow*> noListWindow(App().m_pDriveListWindow, nullptr);
    SearchLostVolume lostVolume;
    const auto pressSettings = PressSettingsDuring;
    {
        SCOPED_TRACE("Create Image");
        pressSettings(window.get(), [this] { window->OnWidgetDisable(); });
        window->OnLoadingDrive();
        window->hide();
    }
    {
        SCOPED_TRACE("lost volume");
        pressSettings(&lostVolume, [&lostVolume] { lostVolume.OnWidgetDisable(); });
        lostVolume.OnLoadingDrive();
        lostVolume.hide();
    }
    EXPECT_EQ(App().bDriveListLoading, 0);
}

// So do the image list's and the saved scans' windows while they reload the
// drive list to be left.
TEST(ImageWindowsRefreshing, SettingsOpensItsMenu)
{
    const ScopedValue<DriveListWindow*> noListWindow(App().m_pDriveListWindow, nullptr);
    // The refreshes shown here are never ended by a load.
    const AtExit notLoading([] { App().bDriveListLoading = 0; });
    {
        SCOPED_TRACE("Load Image");
        LoadImageWindow images;
        PressSettingsDuring(&images, [&images] { images.OnWidgetDisable(); });
    }
    {
        SCOPED_TRACE("Load Scan");
        LoadScanWindow scans;
        PressSettingsDuring(&scans, [&scans] { scans.OnRefreshingList(); });
    }
}

// While the Image Created page lists the new image, whose records the drive
// list now holds, a disk coming or going reloads nothing (the refresh is kept
// pending); Back lets refreshes through again.
TEST(ImagingOutcome, TheImageCreatedPageHoldsHotPlugReloadsBack)
{
    TempDir dir;
    QFile source(dir.file("source.bin"));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write(QByteArray(1 << 20, 'x'));
    source.close();
    auto record = std::make_unique<Drive>();
    record->dwKind = 1;
    record->dwDevicePathBytes = SetUtf16Field(record->DevicePath, sizeof record->DevicePath, source.fileName());
    const ScopedValue<Drive*> current(App().m_pCurrentDrive, record.get());
    const AtExit clearPending([] { App().bRefreshPending = 0; });
    Answers answers(QString(), "OkButton");
    auto* imaging = new CreatingImage(nullptr);
    imaging->show();
    imaging->StartImaging(dir.file("held"), "0", "2048");
    ASSERT_TRUE(QTest::qWaitFor([&answers] { return !answers.shown.isEmpty(); }, 60000));
    QPointer<ImageCreated> created;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<ImageCreated*>(w); c && c->isVisible())
            created = c;
    ASSERT_FALSE(created.isNull());
    QPointer<CreatingImage> alive(imaging);
    const AtExit closeWindows([&] {
        delete created.data();
        EXPECT_TRUE(QTest::qWaitFor([&alive] { return alive.isNull(); }, 5000));
        QSettings("Corvane", "SalvoraInfo").clear();
    });

    QSignalSpy refreshes(&InsertEjectInfo(), &DriveInsertEjectInfo::OnDriveRefresh);
    InsertEjectInfo().OnDeviceInsertEjectInfo(QStringLiteral("loop99"));
    EXPECT_EQ(refreshes.count(), 0);
    EXPECT_EQ(App().bRefreshPending, 1);
    created->OnBack();
    EXPECT_TRUE(WaitThroughDriveLoads([&created] { return created.isNull() || !created->isVisible(); }));
    EXPECT_EQ(App().bImageListShown, 0);
}

// The Image Created page over an image of a 16 MiB disk with one FAT16
// partition, while the hidden drive list follows two other disks: one attached
// from the start, one attached later. Refreshes run as the splash runs them.
class HeldImagePage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GlobalApp& app = App();
        app.strRunTogetherName = "Salvora";
        // Nothing but the page holds the list back (earlier tests' results windows may have left a hold).
        saved = {app.bBusy, app.bScanWindowBusy, app.bOpticalScanRunning};
        app.bBusy = app.bScanWindowBusy = app.bOpticalScanRunning = 0;
        leaving = std::make_unique<RefreshDisk>(dir, leaveLabel, 4, false);
        ASSERT_TRUE(leaving->error().isEmpty()) << leaving->error().toStdString();
        coming = std::make_unique<RefreshDisk>(dir, comeLabel, 4, false);
        ASSERT_TRUE(coming->error().isEmpty()) << coming->error().toStdString();
        coming->Detach();
        source = std::make_unique<RefreshDisk>(dir, sourceLabel, 16, true);
        ASSERT_TRUE(source->error().isEmpty()) << source->error().toStdString();
        ReloadDriveList();
        list = std::make_unique<DriveListWindow>();
        connection = QObject::connect(&InsertEjectInfo(), &DriveInsertEjectInfo::OnDriveRefresh, &splash, [this] {
            ++refreshes;
            if (DeviceLoads().BeginLoad())
                LoadAsTheSplashDoes();
        });
        ASSERT_TRUE(Tiled(leaveLabel)) << "the attached disk has no tile";
        ASSERT_FALSE(Tiled(comeLabel));
    }
    void TearDown() override
    {
        QObject::disconnect(connection);
        delete images.data();
        delete page.data();
        QList<QPointer<LoadScanWindow>> scanWindows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* l = qobject_cast<LoadScanWindow*>(w))
                scanWindows << l;
        for (const QPointer<LoadScanWindow>& l : scanWindows)
            delete l.data();
        list.reset();
        QMutexLocker lock(&DriveListLock());
        FreeDriveList();
        GlobalApp& app = App();
        app.m_pCurrentDrive = nullptr;
        app.bRefreshPending = app.bImageListShown = app.bDriveListLoading = 0;
        app.bBusy = saved[0];
        app.bScanWindowBusy = saved[1];
        app.bOpticalScanRunning = saved[2];
        bImageCreatedShown = 0;
        QSettings("Corvane", "SalvoraInfo").clear();
    }

    // The loads the gate asks for, each told to the drive list.
    void LoadAsTheSplashDoes()
    {
        do {
            ReloadDriveList();
            list->OnLoadingDrive();
        } while (DeviceLoads().EndLoad());
    }

    bool Tiled(const QString& label) const
    {
        for (const CustomDriveWidget* tile : list->Tiles())
            if (LabelInText(tile->m_pNameEdit->text().section(QLatin1Char('\n'), 0, 0)) == label)
                return true;
        return false;
    }

    // Images the source's disk or its volume through the imaging window, up
    // to the Image Created page.
    void MakeImage(bool wholeDisk)
    {
        Drive record{};
        bool found = false;
        {
            QMutexLocker lock(&DriveListLock());
            const QString disk = source->DevicePath();
            for (const Drive* d = pDriveListStart; d && !found; d = d->pNext)
                if (RecordDevicePath(*d) == disk && (d->dwParentId == 0) == wholeDisk) {
                    record = *d;
                    found = true;
                }
        }
        ASSERT_TRUE(found) << "the source is not listed";
        record.pNext = nullptr;
        // The disk's sectors the record covers (512-byte ones on a loop disk).
        const quint64 first = wholeDisk ? 0 : record.llStartSector;
        const quint64 end = wholeDisk ? 16u << 11 : first + record.llSectorCount;
        imagePath = dir.file(wholeDisk ? "disk.dmg" : "volume.dmg");
        auto* imaging = new CreatingImage(nullptr);
        imaging->show();
        imaging->StartImaging(imagePath, QString::number(first), QString::number(end), &record);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !answers.shown.isEmpty(); }, 60000));
        ASSERT_TRUE(answers.shown.last().contains("Image Created Successfully.")) << answers.shown.last().toStdString();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* c = qobject_cast<ImageCreated*>(w); c && c->isVisible())
                page = c;
        ASSERT_FALSE(page.isNull());
    }

    // The page lists this test's image, and its rows lead to the image's records.
    void ExpectImageListed()
    {
        QTreeWidget* tree = page->VolumeTree();
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        EXPECT_TRUE(tree->topLevelItem(0)->text(0).startsWith(QFileInfo(imagePath).fileName()));
        QMutexLocker lock(&DriveListLock());
        const Drive* image = FindDrive(tree->topLevelItem(0)->text(ImageCreated::IdColumn).toUInt());
        ASSERT_NE(image, nullptr) << "the row's record is gone";
        EXPECT_EQ(ImagePathOf(*image), imagePath);
    }

    // A load runs while `press` is made, marked by a window that was left
    // before it ended (so its mark stays): the press waits, nothing greyed,
    // and is answered once the load has ended.
    void PressDuringALoad(const std::function<void()>& press, ImageWindowFrame* window = nullptr)
    {
        if (!window)
            window = page.data();
        ASSERT_TRUE(DeviceLoads().BeginLoad());
        App().bDriveListLoading = 1;
        press();
        EXPECT_TRUE(window->PressesPending()) << "answered during the load";
        for (QPushButton* b : {window->BackButton(), window->ForwardButton()})
            EXPECT_TRUE(b->isEnabled()) << "greyed during the load";
        LoadAsTheSplashDoes();
        AnsweredPresses(window);
    }

    // The menu's Load Image from the page: the image list, its first row (this
    // test's image, the only one stored) chosen.
    void OpenImageList()
    {
        page->ToolsAction(3)->trigger();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* l = qobject_cast<LoadImageWindow*>(w); l && l->isVisible())
                images = l;
        ASSERT_FALSE(images.isNull()) << "the image list did not open";
        // The page lets go once it is hidden.
        QCoreApplication::processEvents();
        ASSERT_EQ(images->ImageTree()->topLevelItemCount(), 1);
        ASSERT_EQ(images->ImageTree()->topLevelItem(0)->text(LoadImageWindow::PathColumn), imagePath);
        EXPECT_EQ(CurrentImagePath(), imagePath);
        EXPECT_TRUE(images->ScanButton()->isEnabled());
    }

    static QString CurrentImagePath()
    {
        QMutexLocker lock(&DriveListLock());
        const Drive* d = App().m_pCurrentDrive;
        return d ? ImagePathOf(*d) : QString();
    }

    // The scan the press started runs to its end; then back to `from`.
    void ScanAndReturn(ImageWindowFrame* from)
    {
        ScanResults* results = App().m_pScanResults;
        ASSERT_NE(results, nullptr);
        EXPECT_TRUE(results->isVisible()) << "no scan started";
        EXPECT_FALSE(from->isVisible());
        ASSERT_TRUE(QTest::qWaitFor([results] { return ScanEnded(results); }, 120000));
        CloseAllScanSummaries();
        delete results;
        App().m_pScanResults = nullptr;
        App().bScanWindowBusy = 0;
        from->OnThisPage();
        AnsweredPresses(from);
    }

    std::array<quint8, 3> saved{};
    LoopDeviceLock lock;
    TempDir dir;
    Answers answers{QString(), "OkButton"};
    const QString leaveLabel = UniqueLabel("HLEAV");
    const QString comeLabel = UniqueLabel("HCOME");
    const QString sourceLabel = UniqueLabel("HSRC");
    std::unique_ptr<RefreshDisk> leaving;
    std::unique_ptr<RefreshDisk> coming;
    std::unique_ptr<RefreshDisk> source;
    std::unique_ptr<DriveListWindow> list;
    QObject splash;
    QMetaObject::Connection connection;
    int refreshes = 0;
    QString imagePath;
    QPointer<ImageCreated> page;
    QPointer<LoadImageWindow> images;
};

// Left by the menu, the page lets the refresh it held run, and the drive list
// follows the disks from then on; back on the page, its image is listed again.
TEST_F(HeldImagePage, LeftByTheMenuTheDriveListFollowsTheDisks)
{
    MakeImage(false);
    ASSERT_FALSE(page.isNull());
    coming->Attach();
    ASSERT_TRUE(coming->error().isEmpty()) << coming->error().toStdString();
    OnDiskInserted("disk98");
    EXPECT_EQ(refreshes, 0) << "a refresh under the shown page";

    page->ToolsAction(1)->trigger();   // Load Scan
    QPointer<LoadScanWindow> scans;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* l = qobject_cast<LoadScanWindow*>(w); l && l->isVisible())
            scans = l;
    ASSERT_FALSE(scans.isNull()) << "the saved-scan window did not open";
    EXPECT_FALSE(page->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([this] { return Tiled(comeLabel); }, 10000))
        << "the disk attached while the page was shown never reached the drive list";
    EXPECT_EQ(App().bImageListShown, 0);

    leaving->Detach();
    OnDiskEjected("disk98");
    EXPECT_FALSE(Tiled(leaveLabel)) << "the detached disk is still listed";
    EXPECT_TRUE(Tiled(comeLabel));

    emit scans->OnGoBack();
    ASSERT_TRUE(page->isVisible());
    AnsweredPresses(page.data());
    ExpectImageListed();
    const int before = refreshes;
    OnDiskInserted("disk98");
    EXPECT_EQ(refreshes, before) << "shown again, the page holds refreshes again";
    page->OnBack();
    EXPECT_TRUE(WaitThroughDriveLoads([this] { return page.isNull(); }));
}

// "<" during a load is answered once the load ends, and the hold ends with it:
// the drive list then follows a disk attached and one detached.
TEST_F(HeldImagePage, BackDuringAReloadIsAnsweredAndTheHoldEndsWithIt)
{
    MakeImage(false);
    ASSERT_FALSE(page.isNull());
    PressDuringALoad([this] { page->BackButton()->click(); });
    EXPECT_TRUE(WaitThroughDriveLoads([this] { return page.isNull(); })) << "Back was not answered";
    EXPECT_EQ(App().bImageListShown, 0);

    coming->Attach();
    ASSERT_TRUE(coming->error().isEmpty()) << coming->error().toStdString();
    OnDiskInserted("disk98");
    EXPECT_TRUE(Tiled(comeLabel)) << "the attached disk is not listed";
    leaving->Detach();
    OnDiskEjected("disk98");
    EXPECT_FALSE(Tiled(leaveLabel)) << "the detached disk is still listed";
}

// A row clicked, Scan, Search and ">" pressed while a load runs: each is
// answered once it ends, on the row the user chose.
TEST_F(HeldImagePage, EveryPressDuringAReloadIsAnsweredAfterIt)
{
    MakeImage(true);
    ASSERT_FALSE(page.isNull());
    QTreeWidget* tree = page->VolumeTree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 1) << "the image's FAT16 volume";
    const auto chosen = [] {
        QMutexLocker lock(&DriveListLock());
        const Drive* d = App().m_pCurrentDrive;
        return d ? std::make_pair(d->dwParentId != 0, ImagePathOf(*d)) : std::make_pair(false, QString());
    };

    // The disk image's row, then its volume's, clicked.
    PressDuringALoad([&] { ClickRow(tree, tree->topLevelItem(0)->child(0)); });
    ExpectImageListed();
    EXPECT_EQ(chosen(), std::make_pair(true, imagePath)) << "the volume was not chosen";
    ASSERT_TRUE(page->ScanButton()->isVisible());
    PressDuringALoad([&] { page->ScanButton()->click(); });
    ScanAndReturn(page.data());

    ExpectImageListed();
    ASSERT_EQ(chosen(), std::make_pair(true, imagePath)) << "the choice did not stay";
    PressDuringALoad([&] { page->ForwardButton()->click(); });
    ScanAndReturn(page.data());

    PressDuringALoad([&] { ClickRow(tree, tree->topLevelItem(0)); });
    EXPECT_EQ(chosen(), std::make_pair(false, imagePath)) << "the disk image was not chosen";
    ASSERT_TRUE(page->SearchButton()->isVisible());
    PressDuringALoad([&] { page->SearchButton()->click(); });
    SearchLostVolume* search = App().m_pSearchLostVolume;
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(search->isVisible()) << "no search started";
    EXPECT_FALSE(page->isVisible());
    search->SearchThread().wait();
    EXPECT_TRUE(QTest::qWaitFor([search] { return search->StopButton()->isHidden(); }, 180000));
    emit search->OnGoBack();
    EXPECT_TRUE(page->isVisible());
    delete App().m_pSearchLostVolume;
    App().m_pSearchLostVolume = nullptr;
}

// The trailer keeps one code for every FAT type: the image of a FAT16 volume
// is named FAT16 all the same, as the drive list named its source and as
// fsstat reads the image.
TEST_F(HeldImagePage, AFat16VolumesImageIsNamedFat16)
{
    MakeImage(false);
    ASSERT_FALSE(page.isNull());
    bool ok = false;
    const QString told = RunHost("fsstat", {imagePath}, &ok);
    ASSERT_TRUE(ok) << "fsstat is missing or failed";
    ASSERT_TRUE(told.contains("File System Type: FAT16")) << told.toStdString();
    QString sourceName;
    {
        QMutexLocker lock(&DriveListLock());
        for (const Drive* d = pDriveListStart; d; d = d->pNext)
            if (d->dwParentId != 0 && RecordDevicePath(*d) == source->DevicePath())
                sourceName = QString::fromLatin1(GetTextField(d->FileSystemName, sizeof d->FileSystemName));
    }
    EXPECT_EQ(sourceName.toStdString(), "FAT16");
    ASSERT_EQ(page->VolumeTree()->topLevelItemCount(), 1);
    EXPECT_EQ(page->VolumeTree()->topLevelItem(0)->text(ImageCreated::FileSystemColumn).toStdString(), "FAT16");
}

// With an image chosen in the image list the drive list holds only that
// image's records: a disk attached and one detached reload nothing under the
// window (Scan then scans the image), and once the window is left by "<" the
// drive list shows the attached disk and drops the detached one.
TEST_F(HeldImagePage, TheImageListHoldsItsImageWhileDisksComeAndGo)
{
    MakeImage(false);
    ASSERT_FALSE(page.isNull());
    OpenImageList();
    ASSERT_FALSE(images.isNull());

    coming->Attach();
    ASSERT_TRUE(coming->error().isEmpty()) << coming->error().toStdString();
    OnDiskInserted("disk98");
    leaving->Detach();
    OnDiskEjected("disk98");
    EXPECT_EQ(refreshes, 0) << "a reload under the image list";
    EXPECT_EQ(App().bRefreshPending, 1);

    images->ScanButton()->click();
    ScanAndReturn(images.data());
    EXPECT_EQ(CurrentImagePath(), imagePath) << "the scan's source is not the chosen image";

    images->BackButton()->click();
    EXPECT_TRUE(WaitThroughDriveLoads([this] { return !images->isVisible(); })) << "Back was not answered";
    EXPECT_EQ(App().bImageListShown, 0);
    EXPECT_TRUE(Tiled(comeLabel)) << "the disk attached while the list was shown is not listed";
    EXPECT_FALSE(Tiled(leaveLabel)) << "the disk detached while the list was shown is still listed";
}

// Left by the menu the image list lets the drive list follow the disks; a
// window it handed over to may hold the list already (the hold is counted).
TEST_F(HeldImagePage, TheImageListLeftByTheMenuLetsTheDriveListFollow)
{
    MakeImage(false);
    ASSERT_FALSE(page.isNull());
    OpenImageList();
    ASSERT_FALSE(images.isNull());
    EXPECT_EQ(App().bImageListShown, 1) << "the page's hold outlived it, or the list holds nothing";
    coming->Attach();
    ASSERT_TRUE(coming->error().isEmpty()) << coming->error().toStdString();
    OnDiskInserted("disk98");
    EXPECT_EQ(refreshes, 0) << "a reload under the image list";

    images->ToolsAction(1)->trigger();   // Load Scan
    EXPECT_TRUE(WaitThroughDriveLoads([this] { return !images->isVisible(); })) << "Load Scan was not answered";
    EXPECT_EQ(App().bImageListShown, 0);
    EXPECT_TRUE(Tiled(comeLabel)) << "the disk attached while the list was shown is not listed";
    leaving->Detach();
    OnDiskEjected("disk98");
    EXPECT_FALSE(Tiled(leaveLabel)) << "the detached disk is still listed";
}

// Scan pressed on the image list while a load runs waits, nothing greyed, and
// is answered once the load has ended, on the image chosen; "<" pressed while
// a load runs leaves by a reload of its own, which reads the disks after it.
TEST_F(HeldImagePage, ImageListPressesDuringAReloadAreAnsweredAfterIt)
{
    MakeImage(false);
    ASSERT_FALSE(page.isNull());
    OpenImageList();
    ASSERT_FALSE(images.isNull());
    PressDuringALoad([this] { images->ScanButton()->click(); }, images.data());
    ScanAndReturn(images.data());
    EXPECT_EQ(CurrentImagePath(), imagePath);

    ASSERT_TRUE(DeviceLoads().BeginLoad());
    App().bDriveListLoading = 1;
    images->BackButton()->click();
    LoadAsTheSplashDoes();
    EXPECT_TRUE(WaitThroughDriveLoads([this] { return !images->isVisible(); })) << "Back was not answered";
    EXPECT_EQ(App().bImageListShown, 0);
}
