// The repair page over a GUID-partitioned loop device made by sgdisk: HFS Plus
// volumes copied into an Apple HFS and a CoreStorage partition, and a FAT one,
// listed by the program's own device load and described by the stand-ins.
#include "../../common/PartitionTestSupport.h"
#include "FakeSplash.h"
#include "TestSupport.h"
#include "common/DriveList.h"
#include "common/RepairDeviceList.h"
#include "platform/BlockDevices.h"
#include "repair/app/DetailButtonClass.h"
#include "repair/app/RebuildPage.h"
#include "repair/app/VolumeListPanel.h"
#include "repair/engine/VolumeDetailsReader.h"

#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using namespace mendora;

// The load asks the tools about every disk of this shared machine.
constexpr int kLoadMs = 300000;
constexpr quint64 kHfsStart = 2048, kCoreStorageStart = 40960, kPartitionSectors = 32768;

TEST(RebuildPageLoop, ListsTheHfsVolumeAndRefusesTheDiskImage)
{
    LoopDeviceLock loopLock;
    TempDir dir;
    const QString image = dir.file("gpt.img");
    {
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(64 << 20));
    }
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
    AttachedLoop loop(image);
    ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();
    RunHost("mkfs.fat", {"-F", "16", "-n", "FATVOL", loop.node() + "p3"}, &ok);
    ASSERT_TRUE(ok) << "mkfs.fat failed (scripts/setup-deps.sh installs dosfstools)";
    QString bsdName;
    for (const BlockMedium& m : ListWholeMedia())
        if (m.node == loop.node())
            bsdName = m.bsdName;
    ASSERT_FALSE(bsdName.isEmpty());

    FakeStart start([&] { LoadRepairDeviceList(dir.path()); });
    ASSERT_TRUE(start.FinishLoads(1, kLoadMs));
    RebuildPage page;
    page.show();

    // The rows of this disk's volumes, by the device each row's record names.
    QStringList listed;
    QList<int> rows;
    {
        QMutexLocker lock(&DriveListLock());
        for (int i = 0; i < page.treeWidget->topLevelItemCount(); ++i) {
            const Drive* d = FindDrive(page.treeWidget->topLevelItem(i)->text(1).toUInt());
            ASSERT_NE(d, nullptr);
            if (QString::fromLatin1(GetTextField(d->BsdName, sizeof d->BsdName)).startsWith(bsdName + "s")) {
                listed << page.treeWidget->topLevelItem(i)->text(0);
                rows << i;
            }
        }
    }
    // The CoreStorage partition is a physical volume whatever it holds: the load
    // tags it "ENCRYPTED", and only its logical volumes could be repaired.
    EXPECT_EQ(listed, QStringList({"REPAIRME"}));
    ASSERT_FALSE(rows.isEmpty());

    // The stand-in reports a loop device as a disk image: nothing is offered.
    QSignalSpy read(page.m_pReader, &VolumeDetailsReader::DetailsRead);
    QTreeWidgetItem* item = page.treeWidget->topLevelItem(rows[0]);
    emit page.treeWidget->itemClicked(item, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return read.size() == 1; }, kLoadMs));
    EXPECT_TRUE(page.RebuildButton->isVisible());
    EXPECT_FALSE(page.RebuildButton->isEnabled());
    EXPECT_FALSE(page.CreateBootableDVD->isVisible());

    page.m_pVolumeList->DetailButton(item)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return read.size() == 2; }, kLoadMs));
    ASSERT_TRUE(page.m_pDetailButton->isVisible());
    const QString card = page.m_pDetailButton->DiskDetailsLabel->text();
    EXPECT_TRUE(card.contains("Status : Not Mounted")) << card.toStdString();
    EXPECT_TRUE(card.contains("Volume Name : REPAIRME")) << card.toStdString();
    EXPECT_TRUE(card.contains("Protocol : Disk Image")) << card.toStdString();

    QMutexLocker lock(&DriveListLock());
    FreeDriveList();
}

} // namespace
