#include "common/DriveChoice.h"

#include "common/DriveList.h"
#include "common/DriveRows.h"
#include "common/GetDisk.h"
#include "common/GetVol.h"
#include "platform/BlockDevices.h"
#include "TestSupport.h"

#include <QFile>
#include <QTest>

#include <memory>

#include <gtest/gtest.h>

namespace {

// The machine's drive list, as a device load makes it.
void Discover()
{
    QMutexLocker lock(&DriveListLock());
    FreeDriveList();
    GetDisk();
    GetVol volumes;
    volumes.GetMainDriveVolumes();
}

QString DiskPathOf(const QString& node)
{
    for (const BlockMedium& m : ListWholeMedia())
        if (m.node == node)
            return QStringLiteral("/dev/r") + m.bsdName;
    return QString();
}

// The first volume record discovery made on the disk at `diskPath`.
const Drive* VolumeOn(const QString& diskPath)
{
    const Drive* disk = nullptr;
    for (const Drive* d = pDriveListStart; d; d = d->pNext) {
        if (d->dwParentId == 0 && RecordDevicePath(*d) == diskPath)
            disk = d;
        else if (disk && d->dwParentId == disk->dwId)
            return d;
    }
    return nullptr;
}

} // namespace

// A FAT volume chosen on a loop disk: found again after a reload that lists
// another disk first, told apart once rewritten, and gone once detached.
TEST(DriveChoice, FollowsTheChosenVolumeThroughReloads)
{
    LoopDeviceLock lock;
    TempDir dir;
    const QString image = dir.file("chosen.img");
    ASSERT_TRUE(MakePartitionedImage(image, 16, "label: dos\nstart=2048, type=6\n").isEmpty());
    auto loop = std::make_unique<AttachedLoop>(image);
    ASSERT_TRUE(loop->error().isEmpty()) << loop->error().toStdString();
    bool ok = false;
    RunHost("mkfs.fat", {"-F", "16", "-i", "11111111", "-n", "CHOSEN", loop->node() + "p1"}, &ok);
    ASSERT_TRUE(ok) << "mkfs.fat is missing or failed";
    const QString diskPath = DiskPathOf(loop->node());
    ASSERT_FALSE(diskPath.isEmpty());

    Discover();
    DriveChoice choice;
    {
        QMutexLocker listLock(&DriveListLock());
        const Drive* volume = VolumeOn(diskPath);
        ASSERT_NE(volume, nullptr);
        choice.Take(*volume);
    }
    EXPECT_EQ(choice.Name(), QStringLiteral("CHOSEN"));
    EXPECT_EQ(choice.Check(), SourceState::Same);

    const QString otherImage = dir.file("other.img");
    {
        QFile f(otherImage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(4 << 20));
    }
    RunHost("mkfs.fat", {"-n", "OTHER", otherImage}, &ok);
    ASSERT_TRUE(ok);
    AttachedLoop other(otherImage, false);
    ASSERT_TRUE(other.error().isEmpty()) << other.error().toStdString();
    Discover();
    {
        QMutexLocker listLock(&DriveListLock());
        const Drive* found = choice.FindInList();
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found, VolumeOn(diskPath));
    }

    // A new file system at the same place is not the volume chosen.
    RunHost("mkfs.fat", {"-F", "16", "-i", "22222222", "-n", "CHOSEN", loop->node() + "p1"}, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(choice.Check(), SourceState::Replaced);
    EXPECT_TRUE(choice.GoneText(SourceState::Replaced).startsWith("\"CHOSEN\" at /dev/loop"));

    const QString node = loop->node();
    loop.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return DiskPathOf(node).isEmpty(); }, 10000));
    Discover();
    {
        QMutexLocker listLock(&DriveListLock());
        EXPECT_EQ(choice.FindInList(), nullptr);
        FreeDriveList();
    }
    EXPECT_EQ(choice.Check(), SourceState::Gone);
    EXPECT_EQ(choice.GoneText(SourceState::Gone).toStdString(),
              QStringLiteral("\"CHOSEN\" is no longer attached (nothing is at %1). Nothing was started; choose the "
                             "source again.")
                  .arg(node)
                  .toStdString());
}

// A FAT volume made on the whole loop disk, without a map, starts where its
// disk does: a row of each must still lead back to its own record.
TEST(DriveChoice, AVolumeThatFillsItsDiskIsNotTakenForTheDisk)
{
    LoopDeviceLock lock;
    TempDir dir;
    const QString image = dir.file("whole.img");
    bool ok = false;
    RunHost("truncate", {"-s", "16M", image}, &ok);
    ASSERT_TRUE(ok);
    RunHost("mkfs.fat", {"-F", "16", "-i", "22222222", "-n", "WHOLE", image}, &ok);
    ASSERT_TRUE(ok) << "mkfs.fat is missing or failed";
    AttachedLoop loop(image, false);
    ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();
    const QString diskPath = DiskPathOf(loop.node());
    ASSERT_FALSE(diskPath.isEmpty());

    Discover();
    QMutexLocker listLock(&DriveListLock());
    const Drive* disk = nullptr;
    for (const Drive* d = pDriveListStart; d && !disk; d = d->pNext)
        if (d->dwParentId == 0 && RecordDevicePath(*d) == diskPath)
            disk = d;
    const Drive* volume = VolumeOn(diskPath);
    ASSERT_NE(disk, nullptr);
    ASSERT_NE(volume, nullptr);
    ASSERT_EQ(volume->llStartSector, disk->llStartSector) << "the volume should start where its disk does";

    EXPECT_NE(DriveChoice::KeyOf(*volume), DriveChoice::KeyOf(*disk));
    // A reload renumbered the list: the rows are found by their keys alone.
    const quint32 noSuchId = 0xFFFFFFF0u;
    EXPECT_EQ(DriveChoice::RecordOfRow(noSuchId, DriveChoice::KeyOf(*volume)), volume);
    EXPECT_EQ(DriveChoice::RecordOfRow(noSuchId, DriveChoice::KeyOf(*disk)), disk);
    DriveChoice choice;
    choice.Take(*volume);
    EXPECT_EQ(choice.FindInList(), volume);
}

// A FAT label comes from its fixed field padded with blanks: the choice keeps
// it as read, and every text that quotes it quotes the name alone.
TEST(DriveChoice, TextsQuoteAPaddedLabelWithoutItsBlanks)
{
    LoopDeviceLock lock;
    TempDir dir;
    const QString image = dir.file("padded.img");
    bool ok = false;
    RunHost("truncate", {"-s", "4M", image}, &ok);
    ASSERT_TRUE(ok);
    RunHost("mkfs.fat", {"-n", "WSRC", image}, &ok);
    ASSERT_TRUE(ok) << "mkfs.fat is missing or failed";
    auto loop = std::make_unique<AttachedLoop>(image, false);
    ASSERT_TRUE(loop->error().isEmpty()) << loop->error().toStdString();
    const QString node = loop->node();
    const QString diskPath = DiskPathOf(node);
    ASSERT_FALSE(diskPath.isEmpty());

    Discover();
    DriveChoice choice;
    {
        QMutexLocker listLock(&DriveListLock());
        const Drive* volume = VolumeOn(diskPath);
        ASSERT_NE(volume, nullptr);
        choice.Take(*volume);
        FreeDriveList();
    }
    ASSERT_EQ(choice.Name(), QStringLiteral("WSRC       ")) << "the label as its field holds it";

    // Another file at the same loop device.
    const QString otherImage = dir.file("other.img");
    RunHost("truncate", {"-s", "4M", otherImage}, &ok);
    ASSERT_TRUE(ok);
    RunHost("mkfs.fat", {"-n", "WOTHER", otherImage}, &ok);
    ASSERT_TRUE(ok);
    loop.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return DiskPathOf(node).isEmpty(); }, 10000));
    AttachedLoop other(otherImage, node, false);
    ASSERT_TRUE(other.error().isEmpty()) << other.error().toStdString();
    ASSERT_EQ(choice.Check(), SourceState::OtherMedium);
    EXPECT_EQ(choice.GoneText(SourceState::OtherMedium).toStdString(),
              QStringLiteral("Another disk is at %1 now, not \"WSRC\" that you chose. Nothing was started; choose "
                             "the source again.")
                  .arg(node)
                  .toStdString());
    EXPECT_EQ(ChoiceLostText(choice, SourceState::Gone).toStdString(),
              "\"WSRC\" is no longer attached, so it is no longer chosen. Choose the source again.");
    EXPECT_TRUE(choice.GoneText(SourceState::Replaced).startsWith("\"WSRC\" at "));
}
