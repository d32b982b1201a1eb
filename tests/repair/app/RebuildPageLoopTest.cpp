// The repair page over a GUID-partitioned loop device made by sgdisk: HFS Plus
// volumes copied into an Apple HFS and a CoreStorage partition, and a FAT one,
// listed by the program's own device load and described by the stand-ins.
#include "ScopeGuards.h"
#include "../../common/PartitionTestSupport.h"
#include "FakeSplash.h"
#include "TestSupport.h"
#include "common/DeviceNodeText.h"
#include "common/DriveList.h"
#include "common/RepairDeviceList.h"
#include "repair/app/DetailButtonClass.h"
#include "repair/app/RebuildPage.h"
#include "repair/app/ReplacePage.h"
#include "repair/app/ViewDetails.h"
#include "repair/app/VolumeRows.h"
#include "repair/app/VolumeListPanel.h"
#include "repair/app/MessageDialogs.h"
#include "repair/app/ShellGlobals.h"
#include "TestFiles.h"
#include "repair/engine/RebuildThread.h"
#include "repair/engine/VolumeDetailsReader.h"

#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace mendora;

// The load asks the tools about every disk of this shared machine.
constexpr int kLoadMs = 300000;
constexpr quint64 kHfsStart = 2048, kCoreStorageStart = 40960, kPartitionSectors = 32768;

// The rows of the volumes on `bsdName` (the whole disk itself included), with their record's device name.
QList<QPair<int, QString>> RowsOn(const RebuildPage& page, const QString& bsdName)
{
    QList<QPair<int, QString>> rows;
    QMutexLocker lock(&DriveListLock());
    for (int i = 0; i < page.treeWidget->topLevelItemCount(); ++i) {
        const Drive* d = FindDrive(page.treeWidget->topLevelItem(i)->text(1).toUInt());
        const QString bsd = d ? QString::fromLatin1(GetTextField(d->BsdName, sizeof d->BsdName)) : QString();
        if (bsd == bsdName || bsd.startsWith(bsdName + "s"))
            rows.append({i, bsd});
    }
    return rows;
}

// Clicks the row and waits for its details.
void Select(RebuildPage& page, QTreeWidgetItem* item, QSignalSpy& read)
{
    const int before = int(read.size());
    emit page.treeWidget->itemClicked(item, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return read.size() == before + 1; }, kLoadMs));
}

// The card of a row, read on its info button.
QString CardOf(RebuildPage& page, QTreeWidgetItem* item, QSignalSpy& read)
{
    const int before = int(read.size());
    page.m_pVolumeList->DetailButton(item)->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return read.size() == before + 1; }, kLoadMs));
    EXPECT_TRUE(page.m_pDetailButton->isVisible());
    return page.m_pDetailButton->DiskDetailsLabel->text();
}

bool EmptyImage(const QString& path, qint64 bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.resize(bytes);
}

// A GUID-partitioned image of HFS Plus volumes SCROLL01.., enough of them that
// the page's list scrolls at its default size.
constexpr int kScrollVolumes = 16;
void MakeManyVolumes(const TempDir& dir, const QString& image)
{
    ASSERT_TRUE(EmptyImage(image, 160 << 20));
    QStringList layout;
    QList<QPair<qint64, QByteArray>> volumes;
    qint64 next = 2048;
    for (int i = 1; i <= kScrollVolumes; ++i) {
        const QByteArray hfs = HfsPlusVolume(dir.path(), QString("SCROLL%1").arg(i, 2, 10, QChar('0')));
        ASSERT_FALSE(hfs.isEmpty());
        const qint64 sectors = hfs.size() / 512;
        layout << QString("-n%1:%2:%3").arg(i).arg(next).arg(next + sectors - 1) << QString("-t%1:AF00").arg(i);
        volumes.append({next, hfs});
        next = (next + sectors + 2047) / 2048 * 2048;
    }
    bool ok = false;
    const QString out = RunHost("sgdisk", layout << image, &ok);
    ASSERT_TRUE(ok) << "sgdisk failed (scripts/setup-deps.sh installs gdisk): " << out.toStdString();
    for (const auto& [start, hfs] : volumes)
        PutBytes(image, start * 512, hfs);
}

// The rows of the volumes on `bsdName`, in list order.
QList<QTreeWidgetItem*> OwnRows(const RebuildPage& page, const QString& bsdName)
{
    QList<QTreeWidgetItem*> items;
    for (const auto& row : RowsOn(page, bsdName))
        items << page.treeWidget->topLevelItem(row.first);
    return items;
}

// A click with the mouse, as a user makes it, on the row's name.
void ClickRow(QTreeWidget* tree, QTreeWidgetItem* item)
{
    const QRect rect = tree->visualItemRect(item);
    ASSERT_TRUE(tree->viewport()->rect().contains(rect)) << "the row is not in view";
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(20, rect.center().y()));
}

// A disk attached or detached beside a scrolled list: the view does not move
// (the row at a fixed point of it stays, as far as the rows above it stay the
// scroll bar too), the chosen row stays chosen out of view with Repair offered,
// and a click at that point takes the row that was seen there.
TEST(RebuildPageLoop, AReloadLeavesAScrolledListWhereItIs)
{
    LoopDeviceLock loopLock;
    TempDir dir;
    const QString image = dir.file("many.img"), foreignImage = dir.file("foreign.img");
    MakeManyVolumes(dir, image);
    ASSERT_FALSE(HasFatalFailure());
    PutBytes(foreignImage, 0, HfsPlusVolume(dir.path(), "FOREIGN"));
    AttachedLoop loop(image);
    ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();
    const QString bsdName = BsdNameOfNode(loop.node());

    FakeStart start([&] { LoadRepairDeviceList(dir.path()); });
    ASSERT_TRUE(start.FinishLoads(1, kLoadMs));
    RebuildPage page;
    page.show();
    QTreeWidget* tree = page.treeWidget;
    QScrollBar* bar = tree->verticalScrollBar();
    const QList<QTreeWidgetItem*> rows = OwnRows(page, bsdName);
    ASSERT_EQ(rows.size(), kScrollVolumes);
    tree->scrollToItem(rows[0], QAbstractItemView::PositionAtTop);
    QSignalSpy read(page.m_pReader, &VolumeDetailsReader::DetailsRead);
    ClickRow(tree, rows[0]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return read.size() == 1; }, kLoadMs));
    ASSERT_TRUE(page.RebuildButton->isEnabled());
    ASSERT_EQ(page.SelectedId(), rows[0]->text(1).toUInt());

    // Scrolled down, the chosen row out of view, the view full of this disk's rows.
    tree->scrollToItem(rows[5], QAbstractItemView::PositionAtTop);
    ASSERT_GT(bar->value(), 0) << "the list does not scroll";
    ASSERT_FALSE(tree->viewport()->rect().intersects(tree->visualItemRect(rows[0])));
    const QPoint point(20, tree->viewport()->height() / 2);

    int loads = 1;
    std::unique_ptr<AttachedLoop> foreign;
    for (const bool attach : {true, false}) {
        SCOPED_TRACE(attach ? "foreign disk attached" : "foreign disk detached");
        QTreeWidgetItem* under = tree->itemAt(point);
        ASSERT_TRUE(under && rows.contains(under));
        const QString underName = under->text(0);
        const int value = bar->value(), underIndex = tree->indexOfTopLevelItem(under);
        const int underTop = tree->visualItemRect(under).top();
        if (attach) {
            foreign = std::make_unique<AttachedLoop>(foreignImage, false);
            ASSERT_TRUE(foreign->error().isEmpty()) << foreign->error().toStdString();
        } else {
            foreign.reset();
        }
        HotPlug();
        ASSERT_TRUE(start.FinishLoads(++loads, kLoadMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page.LoadingLabel->isVisible(); }, kLoadMs));
        QCoreApplication::processEvents();
        EXPECT_EQ(tree->itemAt(point), under) << "now under the pointer: "
                                              << (tree->itemAt(point) ? tree->itemAt(point)->text(0).toStdString() : "");
        EXPECT_EQ(tree->visualItemRect(under).top(), underTop);
        // Other disks of the machine may have gone from above meanwhile; else the bar stays too.
        if (tree->indexOfTopLevelItem(under) == underIndex) {
            EXPECT_EQ(bar->value(), value);
        }
        EXPECT_EQ(under->text(0), underName);
        ASSERT_EQ(tree->selectedItems(), QList<QTreeWidgetItem*>{rows[0]});
        EXPECT_EQ(page.SelectedId(), rows[0]->text(1).toUInt());
        EXPECT_TRUE(QTest::qWaitFor([&] { return page.RebuildButton->isEnabled(); }, kLoadMs));
    }

    // The row seen at the point is the one a click there takes.
    QTreeWidgetItem* seen = tree->itemAt(point);
    const int before = int(read.size());
    ClickRow(tree, seen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return read.size() == before + 1; }, kLoadMs));
    EXPECT_EQ(page.SelectedId(), seen->text(1).toUInt());
    EXPECT_EQ(tree->selectedItems(), QList<QTreeWidgetItem*>{seen});

    QMutexLocker lock(&DriveListLock());
    FreeDriveList();
}

// A row clicked while the list reloads, and Repair pressed meanwhile: the
// button answers (it is not greyed), and once the list stands the pass runs on
// the volume of that row.
TEST(RebuildPageLoop, RepairPressedForARowClickedDuringAReloadRepairsThatRow)
{
    LoopDeviceLock loopLock;
    TempDir dir;
    const QString image = dir.file("many.img");
    MakeManyVolumes(dir, image);
    ASSERT_FALSE(HasFatalFailure());
    AttachedLoop loop(image);
    ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();
    const QString bsdName = BsdNameOfNode(loop.node());

    FakeStart start([&] { LoadRepairDeviceList(dir.path()); });
    ASSERT_TRUE(start.FinishLoads(1, kLoadMs));
    TempDir work;
    const ScopedValue<QString> destination(strDestinationPath, work.path());
    RebuildThread rebuild;
    const ScopedValue<RebuildThread*> rebuildThread(m_RebuildThread, &rebuild);
    const AtExit stopped([&] {
        rebuild.wait();
        bProcessStarted = false;
    });
    auto page = std::make_unique<RebuildPage>();
    page->show();
    QTreeWidget* tree = page->treeWidget;
    const QList<QTreeWidgetItem*> rows = OwnRows(*page, bsdName);
    ASSERT_EQ(rows.size(), kScrollVolumes);
    tree->scrollToItem(rows[4], QAbstractItemView::PositionAtTop);
    const QString node = loop.node() + "p" + QString::number(7);
    QTreeWidgetItem* clicked = rows[6];
    ASSERT_EQ(clicked->text(0), "SCROLL07");

    HotPlug();
    ASSERT_TRUE(start.LoadRunning(2));
    ClickRow(tree, clicked);
    EXPECT_EQ(tree->selectedItems(), QList<QTreeWidgetItem*>{clicked});
    EXPECT_TRUE(page->RebuildButton->isVisible());
    ASSERT_TRUE(page->RebuildButton->isEnabled()) << "Repair greyed for a row clicked during the reload";
    QSignalSpy ended(&rebuild, &QThread::finished);
    page->RebuildButton->click();
    EXPECT_FALSE(rebuild.isRunning());
    EXPECT_FALSE(page->m_pCancelDlg->isVisible());
    ASSERT_TRUE(start.FinishLoads(2, kLoadMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bProcessStarted || page->m_pCancelDlg->isVisible(); }, kLoadMs))
        << "the press was dropped";
    ASSERT_FALSE(page->m_pCancelDlg->isVisible()) << page->m_pCancelDlg->Info_lbl->text().toStdString();
    const Drive& passed = page->m_pReplacePage->Volume();
    EXPECT_EQ(SystemDeviceNode(GetTextField(passed.BsdName, sizeof passed.BsdName)), node);
    EXPECT_EQ(tree->selectedItems(), QList<QTreeWidgetItem*>{clicked});

    ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, kLoadMs));
    if (page->m_pReplacePage->isVisible()) {
        page->m_pReplacePage->btn_Close->click();
        page->m_pReplacePage->StopQuestion()->YesButton->click();
    }
    page.reset();

    QMutexLocker lock(&DriveListLock());
    FreeDriveList();
}

// A loop device attached read-write to an image file is a disk: its volume is
// offered Repair. Attached read-only it is not, and the page says why.
TEST(RebuildPageLoop, ListsTheHfsVolumeAndOffersRepairOnlyWhenWritable)
{
    LoopDeviceLock loopLock;
    TempDir dir;
    const QString image = dir.file("gpt.img");
    ASSERT_TRUE(EmptyImage(image, 64 << 20));
    bool ok = false;
    const QString out = RunHost("sgdisk", {"-n1:2048:34815", "-t1:AF00", "-n2:40960:73727", "-t2:AF05",
                                           "-n3:81920:114687", "-t3:0700", image}, &ok);
    ASSERT_TRUE(ok) << "sgdisk failed (scripts/setup-deps.sh installs gdisk): " << out.toStdString();
    const struct {
        const char* name;
        quint64 start;
    } volumes[] = {{"REPAIRME", kHfsStart}, {"SECONDHFS", kCoreStorageStart}};
    for (const auto& v : volumes) {
        const QByteArray hfs = HfsPlusVolume(dir.path(), v.name);
        ASSERT_FALSE(hfs.isEmpty());
        ASSERT_LE(quint64(hfs.size()), kPartitionSectors * 512);
        PutBytes(image, qint64(v.start) * 512, hfs);
    }
    {
        AttachedLoop loop(image);
        ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();
        RunHost("mkfs.fat", {"-F", "16", "-n", "FATVOL", loop.node() + "p3"}, &ok);
        ASSERT_TRUE(ok) << "mkfs.fat failed (scripts/setup-deps.sh installs dosfstools)";
    }
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "read-write");
        AttachedLoop loop(image, true, readOnly);
        ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();
        const QString bsdName = BsdNameOfNode(loop.node());
        ASSERT_FALSE(bsdName.isEmpty());

        FakeStart start([&] { LoadRepairDeviceList(dir.path()); });
        ASSERT_TRUE(start.FinishLoads(1, kLoadMs));
        RebuildPage page;
        page.show();

        // The CoreStorage partition is a physical volume whatever it holds: the load
        // tags it "ENCRYPTED", and only its logical volumes could be repaired.
        const QList<QPair<int, QString>> rows = RowsOn(page, bsdName);
        ASSERT_EQ(rows.size(), 1);
        QTreeWidgetItem* item = page.treeWidget->topLevelItem(rows[0].first);
        EXPECT_EQ(item->text(0), "REPAIRME");

        QSignalSpy read(page.m_pReader, &VolumeDetailsReader::DetailsRead);
        Select(page, item, read);
        EXPECT_TRUE(page.RebuildButton->isVisible());
        EXPECT_EQ(page.RebuildButton->isEnabled(), !readOnly);
        EXPECT_EQ(page.RebuildButton->toolTip().contains("read-only"), readOnly)
            << page.RebuildButton->toolTip().toStdString();
        EXPECT_EQ(page.lbl_Desc->text().contains("read-only"), readOnly) << page.lbl_Desc->text().toStdString();
        // The instruction above the button agrees with it: no "click 'Repair'" over a greyed Repair.
        EXPECT_EQ(page.label_11->text().contains("read-only"), readOnly) << page.label_11->text().toStdString();
        EXPECT_EQ(page.label_11->text().contains("button to start"), !readOnly) << page.label_11->text().toStdString();
        EXPECT_FALSE(page.CreateBootableDVD->isVisible());

        const QString card = CardOf(page, item, read);
        EXPECT_TRUE(card.contains("Status : Not Mounted")) << card.toStdString();
        EXPECT_TRUE(card.contains("Volume Name : REPAIRME")) << card.toStdString();
        EXPECT_TRUE(card.contains(readOnly ? "Protocol : Disk Image" : "Protocol : File")) << card.toStdString();
        // xorriso's volume has no journal.
        EXPECT_TRUE(card.contains("File System : HFS - Non Journaled")) << card.toStdString();

        QMutexLocker lock(&DriveListLock());
        FreeDriveList();
    }
}

// An HFS+ volume that fills its disk (no partition map) is listed under its
// name, with the whole device as its node, and offered Repair; its name is
// read again after a job.
TEST(RebuildPageLoop, AWholeDiskVolumeIsListedLikeAPartition)
{
    LoopDeviceLock loopLock;
    TempDir dir;
    const QByteArray hfs = HfsPlusVolume(dir.path(), "WHOLEDISK");
    ASSERT_FALSE(hfs.isEmpty());
    const QString image = dir.file("whole.img");
    PutBytes(image, 0, hfs);
    AttachedLoop loop(image, false);
    ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();
    const QString bsdName = BsdNameOfNode(loop.node());
    ASSERT_FALSE(bsdName.isEmpty());

    FakeStart start([&] { LoadRepairDeviceList(dir.path()); });
    ASSERT_TRUE(start.FinishLoads(1, kLoadMs));
    RebuildPage page;
    page.show();
    const QList<QPair<int, QString>> rows = RowsOn(page, bsdName);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].second, bsdName) << "the whole device is the volume's node";
    QTreeWidgetItem* item = page.treeWidget->topLevelItem(rows[0].first);
    EXPECT_EQ(item->text(0), "WHOLEDISK");
    // The disk has a picture of its own in the icon cache.
    EXPECT_EQ(item->text(4), "2");

    QSignalSpy read(page.m_pReader, &VolumeDetailsReader::DetailsRead);
    Select(page, item, read);
    EXPECT_TRUE(page.RebuildButton->isEnabled());
    const QString card = CardOf(page, item, read);
    EXPECT_TRUE(card.contains("Volume Name : WHOLEDISK")) << card.toStdString();

    // A job's result reads the name again: what a repair that gave the volume
    // another name leaves shows in the row and the next card, without a reload.
    PutBytes(loop.node(), 0, HfsPlusVolume(dir.path(), "AFTER"));
    page.m_pVolumeList->DetailButton(item)->click();   // the card closes
    const int before = int(read.size());
    page.OnShowVolumeDeatils();
    EXPECT_EQ(item->text(0), "AFTER");
    ASSERT_TRUE(QTest::qWaitFor([&] { return read.size() == before + 1; }, kLoadMs));
    const QString after = CardOf(page, item, read);
    EXPECT_TRUE(after.contains("Volume Name : AFTER")) << after.toStdString();

    QMutexLocker lock(&DriveListLock());
    FreeDriveList();
}

// The catalog file's first extent of an HFS Plus volume image: byte offset and length.
QPair<qsizetype, qsizetype> CatalogExtent(const QByteArray& hfs)
{
    const auto be32 = [&](qsizetype at) { return qsizetype(qFromBigEndian<quint32>(hfs.constData() + at)); };
    const qsizetype block = be32(1024 + 40);
    return {be32(1024 + 272 + 16) * block, be32(1024 + 272 + 20) * block};
}

// One name for a volume everywhere: xorriso volumes in a GUID map on a loop
// device, one whole, one without its catalog's header node, one without its
// primary header (the alternate holds it), and two whose catalog is gone.
TEST(RebuildPageLoop, RowsCardsAndDialogsNameTheVolumeAlike)
{
    LoopDeviceLock loopLock;
    TempDir dir;
    const QString image = dir.file("names.img");
    ASSERT_TRUE(EmptyImage(image, 96 << 20));
    enum Damage { None, CatalogHeader, PrimaryHeader, Catalog };
    const struct {
        const char* name;
        Damage damage;
    } volumes[] = {{"NAMEDHFS", None}, {"HDRGPT", CatalogHeader}, {"VHPRIME", PrimaryHeader},
                   {"LOSTONE", Catalog}, {"LOSTTWO", Catalog}};
    // Each partition just holds its volume, so that the alternate header ends it.
    QList<QByteArray> images;
    QStringList layout;
    qint64 next = 2048;
    QList<qint64> starts;
    for (int i = 0; i < 5; ++i) {
        QByteArray hfs = HfsPlusVolume(dir.path(), volumes[i].name);
        ASSERT_FALSE(hfs.isEmpty());
        ASSERT_EQ(hfs.size() % 512, 0);
        const auto [catalog, catalogBytes] = CatalogExtent(hfs);
        ASSERT_GT(catalogBytes, 0);
        const qsizetype nodeSize = qFromBigEndian<quint16>(hfs.constData() + catalog + 32);
        if (volumes[i].damage == CatalogHeader)
            hfs.replace(catalog, nodeSize, QByteArray(nodeSize, '\0'));
        else if (volumes[i].damage == PrimaryHeader)
            hfs.replace(1024, 512, QByteArray(512, '\0'));
        else if (volumes[i].damage == Catalog)
            hfs.replace(catalog, catalogBytes, QByteArray(catalogBytes, '\0'));
        const qint64 sectors = hfs.size() / 512;
        layout << QString("-n%1:%2:%3").arg(i + 1).arg(next).arg(next + sectors - 1) << QString("-t%1:AF00").arg(i + 1);
        starts << next;
        images << hfs;
        next = (next + sectors + 2047) / 2048 * 2048;
    }
    bool ok = false;
    const QString out = RunHost("sgdisk", layout << image, &ok);
    ASSERT_TRUE(ok) << "sgdisk failed (scripts/setup-deps.sh installs gdisk): " << out.toStdString();
    for (int i = 0; i < 5; ++i)
        PutBytes(image, starts[i] * 512, images[i]);
    AttachedLoop loop(image);
    ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();
    const QString bsdName = BsdNameOfNode(loop.node());
    ASSERT_FALSE(bsdName.isEmpty());
    FakeStart start([&] { LoadRepairDeviceList(dir.path()); });
    ASSERT_TRUE(start.FinishLoads(1, kLoadMs));
    RebuildPage page;
    page.show();
    ReplacePage comparison;
    QSignalSpy read(page.m_pReader, &VolumeDetailsReader::DetailsRead);

    const QList<QPair<int, QString>> rows = RowsOn(page, bsdName);
    ASSERT_EQ(rows.size(), 5);
    QStringList unnamed;
    for (const auto& row : rows) {
        const int slice = row.second.mid(row.second.lastIndexOf('s') + 1).toInt();
        ASSERT_TRUE(slice >= 1 && slice <= 5) << row.second.toStdString();
        const auto& v = volumes[slice - 1];
        const QString node = loop.node() + "p" + QString::number(slice);
        // A volume whose name is lost is told by its real device node.
        const QString expected = v.damage == Catalog ? "Untitled (" + node + ")" : QString::fromLatin1(v.name);
        SCOPED_TRACE(expected.toStdString());
        if (v.damage == Catalog)
            unnamed << expected;
        QTreeWidgetItem* item = page.treeWidget->topLevelItem(row.first);
        EXPECT_EQ(item->text(0).simplified(), expected);

        Select(page, item, read);
        const QString card = CardOf(page, item, read);
        EXPECT_TRUE(card.contains("Volume Name : " + expected)) << card.toStdString();
        EXPECT_FALSE(card.contains("Not applicable")) << card.toStdString();
        if (v.damage == PrimaryHeader) {
            // The pass takes the alternate header: the card shows its file system.
            EXPECT_TRUE(card.contains("File System : HFS - Non Journaled")) << card.toStdString();
            EXPECT_FALSE(card.contains("No Signature")) << card.toStdString();
        }
        // The report pane names the devices as this system does.
        page.m_pDetailButton->DetailsButton->click();
        ASSERT_TRUE(page.m_pViewDetails->isVisible());
        const QString report = page.m_pViewDetails->textBrowser->toPlainText();
        EXPECT_TRUE(report.contains(node)) << report.toStdString();
        EXPECT_FALSE(report.contains(QRegularExpression("\\bdisk\\d"))) << report.toStdString();
        EXPECT_TRUE(report.contains(QRegularExpression("Volume Name: +" + QRegularExpression::escape(expected) + "$",
                                                       QRegularExpression::MultilineOption)))
            << report.toStdString();
        page.m_pViewDetails->btn_Close->click();

        Drive drive;
        {
            QMutexLocker lock(&DriveListLock());
            const Drive* d = FindDrive(item->text(1).toUInt());
            ASSERT_NE(d, nullptr);
            drive = *d;
        }
        comparison.SetVolume(drive);
        comparison.ShowDetail();
        EXPECT_EQ(comparison.label_29->text(), expected);
    }
    EXPECT_EQ(unnamed.size(), 2);
    EXPECT_EQ(unnamed.removeDuplicates(), 0) << "two unnamed volumes look alike";
    // Every form of a stand-in name, and a name of no medium, which stays.
    const QString kernel = loop.node().mid(5);
    EXPECT_EQ(WithSystemDeviceNames("/dev/r" + bsdName + ", /dev/" + bsdName + "s3, " + bsdName + "s3: disk999"),
              loop.node() + ", " + loop.node() + "p3, " + kernel + "p3: disk999");

    QMutexLocker lock(&DriveListLock());
    FreeDriveList();
}

// The volume chosen on the page is not the one its device holds when Repair
// is pressed (another volume was put in its place): the pass reads nothing,
// writes nothing, and says why.
TEST(RebuildPageLoop, AVolumeWhoseDeviceChangedSinceItWasChosenIsRefused)
{
    LoopDeviceLock loopLock;
    TempDir dir;
    const QByteArray chosen = HfsPlusVolume(dir.path(), "CHOSEN");
    const QByteArray other = HfsPlusVolume(dir.path(), "ANOTHER");
    ASSERT_FALSE(chosen.isEmpty() || other.isEmpty());
    const QString image = dir.file("whole.img");
    PutBytes(image, 0, chosen);
    auto loop = std::make_unique<AttachedLoop>(image, false);
    ASSERT_TRUE(loop->error().isEmpty()) << loop->error().toStdString();
    const QString bsdName = BsdNameOfNode(loop->node());

    FakeStart start([&] { LoadRepairDeviceList(dir.path()); });
    ASSERT_TRUE(start.FinishLoads(1, kLoadMs));
    TempDir work;
    const ScopedValue<QString> destination(strDestinationPath, work.path());
    RebuildThread rebuild;
    const ScopedValue<RebuildThread*> rebuildThread(m_RebuildThread, &rebuild);
    // The page may go before its ready state cleared the flag, which holds every later hot-plug reload.
    const AtExit stopped([&] {
        rebuild.wait();
        bProcessStarted = false;
    });
    auto page = std::make_unique<RebuildPage>();
    page->show();
    const QList<QPair<int, QString>> rows = RowsOn(*page, bsdName);
    ASSERT_EQ(rows.size(), 1);
    QTreeWidgetItem* item = page->treeWidget->topLevelItem(rows[0].first);
    QSignalSpy read(page->m_pReader, &VolumeDetailsReader::DetailsRead);
    Select(*page, item, read);
    ASSERT_TRUE(page->RebuildButton->isEnabled());

    // Another volume at the same place: the same file attached again keeps the disk's name.
    loop.reset();
    PutBytes(image, 0, other);
    loop = std::make_unique<AttachedLoop>(image, false);
    ASSERT_EQ(BsdNameOfNode(loop->node()), bsdName);
    const QByteArray before = ExistingFileContents(image);

    QSignalSpy refused(&rebuild, &RebuildThread::VolumeNotAsChosen);
    QSignalSpy ended(&rebuild, &QThread::finished);
    page->RebuildButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !refused.isEmpty() || !ended.isEmpty(); }, kLoadMs));
    ASSERT_FALSE(refused.isEmpty()) << "the pass ran on another volume";
    const QString why = "The volume at " + loop->node() + " is not the one you chose: it was replaced or written since.";
    EXPECT_EQ(refused.value(0).value(0).toString(), why);
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->m_pCancelDlg->isVisible(); }, 10000));
    const QString notice = QString(page->m_pCancelDlg->Info_lbl->text()).remove(QChar(0x2060)).remove(QChar(0x200B));
    EXPECT_TRUE(notice.contains(why)) << notice.toStdString();
    EXPECT_TRUE(notice.contains("Nothing was read or written")) << notice.toStdString();
    EXPECT_TRUE(rebuild.wait(kLoadMs));
    EXPECT_TRUE(ExistingFileContents(image) == before) << "nothing was written to the volume";

    // The notice asks for a new choice, and the page has let go of the old one:
    // no row marked, no info button, the instruction to choose, Repair greyed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->ReadyPending(); }, kLoadMs));
    EXPECT_FALSE(page->HasSelection());
    EXPECT_TRUE(page->treeWidget->selectedItems().isEmpty());
    EXPECT_FALSE(page->m_pVolumeList->DetailButton(item)->isVisible());
    EXPECT_TRUE(page->label_11->text().contains("Select a ")) << page->label_11->text().toStdString();
    EXPECT_FALSE(page->RebuildButton->isEnabled());
    page->m_pCancelDlg->NoButton->click();

    // Chosen afresh, the volume that is there now is the one repaired.
    Select(*page, item, read);
    ASSERT_TRUE(page->RebuildButton->isEnabled());
    page->RebuildButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.size() == 2; }, kLoadMs));
    EXPECT_EQ(refused.size(), 1) << "the new choice was refused again";
    if (page->m_pReplacePage->isVisible()) {
        page->m_pReplacePage->btn_Close->click();
        page->m_pReplacePage->StopQuestion()->YesButton->click();
    }
    page.reset();

    QMutexLocker lock(&DriveListLock());
    FreeDriveList();
}

// A foreign disk attached and detached beside the chosen volume (the device
// load renumbers every record each time): the chosen volume stays chosen with
// Repair offered, and the rows that stay keep their order ahead of new ones.
// The chosen volume's own disk detached: the choice goes and Repair says which.
TEST(RebuildPageLoop, AForeignDiskComingAndGoingKeepsTheChoice)
{
    LoopDeviceLock loopLock;
    TempDir dir;
    const QString chosenImage = dir.file("chosen.img"), foreignImage = dir.file("foreign.img");
    PutBytes(chosenImage, 0, HfsPlusVolume(dir.path(), "CHOSEN"));
    PutBytes(foreignImage, 0, HfsPlusVolume(dir.path(), "FOREIGN"));
    auto loop = std::make_unique<AttachedLoop>(chosenImage, false);
    ASSERT_TRUE(loop->error().isEmpty()) << loop->error().toStdString();
    const QString node = loop->node(), bsdName = BsdNameOfNode(node);

    FakeStart start([&] { LoadRepairDeviceList(dir.path()); });
    ASSERT_TRUE(start.FinishLoads(1, kLoadMs));
    TempDir work;
    const ScopedValue<QString> destination(strDestinationPath, work.path());
    RebuildThread rebuild;
    const ScopedValue<RebuildThread*> rebuildThread(m_RebuildThread, &rebuild);
    ASSERT_FALSE(bProcessStarted) << "a job flag left set holds every hot-plug reload";
    auto page = std::make_unique<RebuildPage>();
    page->show();
    const auto rowDevices = [&] {
        QStringList devices;
        QMutexLocker lock(&DriveListLock());
        for (int i = 0; i < page->treeWidget->topLevelItemCount(); ++i) {
            const Drive* d = FindDrive(page->treeWidget->topLevelItem(i)->text(1).toUInt());
            devices << (d ? QString::fromLatin1(GetTextField(d->BsdName, sizeof d->BsdName)) : QString("?"));
        }
        return devices;
    };
    const auto chosenDevice = [&] {
        const QList<QTreeWidgetItem*> marked = page->treeWidget->selectedItems();
        QMutexLocker lock(&DriveListLock());
        const Drive* d = marked.size() == 1 ? FindDrive(marked[0]->text(1).toUInt()) : nullptr;
        return d && d->dwId == page->SelectedId() ? QString::fromLatin1(GetTextField(d->BsdName, sizeof d->BsdName))
                                                  : QString();
    };
    const QList<QPair<int, QString>> rows = RowsOn(*page, bsdName);
    ASSERT_EQ(rows.size(), 1);
    QSignalSpy read(page->m_pReader, &VolumeDetailsReader::DetailsRead);
    Select(*page, page->treeWidget->topLevelItem(rows[0].first), read);
    ASSERT_TRUE(page->RebuildButton->isEnabled());

    int loads = 1;
    const auto reload = [&] {
        const QStringList before = rowDevices();
        HotPlug();
        EXPECT_TRUE(start.FinishLoads(++loads, kLoadMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !page->LoadingLabel->isVisible(); }, kLoadMs));
        const QStringList after = rowDevices();
        QStringList staying;
        for (const QString& d : before)
            if (after.contains(d))
                staying << d;
        EXPECT_EQ(after.mid(0, staying.size()), staying) << "rows moved: " << after.join(' ').toStdString();
        return after.mid(staying.size());
    };
    auto foreign = std::make_unique<AttachedLoop>(foreignImage, false);
    ASSERT_TRUE(foreign->error().isEmpty()) << foreign->error().toStdString();
    const QString foreignBsd = BsdNameOfNode(foreign->node());
    EXPECT_TRUE(reload().contains(foreignBsd)) << "the foreign disk's volume is added after the rows that stay";
    EXPECT_EQ(chosenDevice(), bsdName);
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->RebuildButton->isEnabled(); }, kLoadMs));
    foreign.reset();
    reload();
    EXPECT_FALSE(rowDevices().contains(foreignBsd));
    EXPECT_EQ(chosenDevice(), bsdName);
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->RebuildButton->isEnabled(); }, kLoadMs));

    loop.reset();
    reload();
    EXPECT_FALSE(page->HasSelection());
    EXPECT_TRUE(page->treeWidget->selectedItems().isEmpty());
    EXPECT_FALSE(page->RebuildButton->isEnabled());
    page->OnRebuild();
    ASSERT_TRUE(page->m_pCancelDlg->isVisible());
    const QString notice = QString(page->m_pCancelDlg->Info_lbl->text()).remove(QChar(0x2060)).remove(QChar(0x200B));
    EXPECT_TRUE(notice.contains("The volume you chose, \"CHOSEN\" on " + node)) << notice.toStdString();
    EXPECT_FALSE(rebuild.isRunning());
    page.reset();

    QMutexLocker lock(&DriveListLock());
    FreeDriveList();
}

} // namespace
