#include "platform/BlockDevices.h"
#include "platform/RawDevice.h"
#include "FakeSysfs.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

namespace {

// A fake /sys with the kinds of block devices a machine shows.
class FakeMachine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sys.Disk("sdb", "2048", "pci0000:00/ata1/host0/target0");
        sys.Disk("sda", "4096", "pci0000:00/usb1/1-1/host6", "1", "Flash Drive");
        sys.Disk("nvme0n1", "8192", "pci0000:00/nvme/nvme0");
        sys.Disk("vdb", "100", "pci0000:00/virtio3");
        sys.Disk("sr0", "0", "pci0000:00/ata2/host1/target1");      // an empty drive
        Write(Block("zram0/size"), "1000");                          // no hardware behind it
        Write(Block("loop1/size"), "0");                             // detached
        Write(Block("loop0/size"), "640");
        Write(Block("loop0/loop/backing_file"), "/tmp/x.img");
        Write(Block("loop0/queue/logical_block_size"), "512");
        Write(Block("sda/sda2/partition"), "2");
        Write(Block("sda/sda2/start"), "2048");
        Write(Block("sda/sda2/size"), "1024");
        Write(Block("sda/sda1/partition"), "1");
        Write(Block("sda/sda1/size"), "1000");
    }

    QString Block(const QString& rel) const { return sys.Block(rel); }
    static QString NameOf(const QString& sysName)
    {
        for (const BlockMedium& m : ListWholeMedia())
            if (m.sysName == sysName)
                return m.bsdName;
        return QString();
    }
    static QString Names()
    {
        QStringList names;
        for (const BlockMedium& m : ListWholeMedia())
            names << m.bsdName + "=" + m.sysName;
        return names.join(' ');
    }
    void Write(const QString& path, const QByteArray& text) const { sys.Write(path, text); }

    FakeSysfs sys;
};

TEST_F(FakeMachine, WholeDisksAreNamedInAStableOrderAndEmptyOrVirtualOnesLeftOut)
{
    const QList<BlockMedium> media = ListWholeMedia();
    QStringList names;
    for (const BlockMedium& m : media)
        names << m.bsdName + "=" + m.sysName;
    EXPECT_EQ(names.join(' ').toStdString(), "disk0=nvme0n1 disk1=sda disk2=sdb disk3=vdb disk4=loop0");

    const BlockMedium& stick = media.at(1);
    EXPECT_EQ(stick.sizeBytes, 4096 * 512);
    EXPECT_TRUE(stick.removable);
    EXPECT_TRUE(stick.ejectable);
    EXPECT_EQ(stick.protocol, "USB");
    EXPECT_EQ(stick.registryName, "Flash Drive Media");
    EXPECT_EQ(stick.kind, kMediumBlockStorage);
    EXPECT_EQ(media.at(2).protocol, "SATA");
    EXPECT_FALSE(media.at(2).ejectable);
    EXPECT_EQ(media.at(4).protocol, "Disk Image");
    EXPECT_TRUE(media.at(4).ejectable);
}

// A loop device is a disk when attached read-write to a regular file, a disk
// image otherwise; the drive kind follows.
TEST_F(FakeMachine, ALoopOnAFileItMayWriteIsADisk)
{
    const QString file = sys.File("image.img");
    Write(file, "x");
    const struct {
        const char* name;
        QString backing;
        const char* ro;
        const char* protocol;
        DriveKind kind;
    } cases[] = {
        {"read-write on a file", file, "0", "File", DriveKind::External},
        {"read-only on a file", file, "1", "Disk Image", DriveKind::Image},
        {"on a file that is gone", file + ".gone", "0", "Disk Image", DriveKind::Image},
        {"on a folder", sys.File("block"), "0", "Disk Image", DriveKind::Image},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(Block("loop0/loop/backing_file"), c.backing.toUtf8());
        Write(Block("loop0/ro"), c.ro);
        // Another backing file is another medium, with a name of its own.
        const QString name = NameOf("loop0");
        BlockMedium loop;
        ASSERT_TRUE(FindMedium(name, &loop));
        EXPECT_EQ(loop.protocol, c.protocol);
        DriveKind kind;
        ASSERT_TRUE(DriveKindOf("/dev/" + name, &kind));
        EXPECT_EQ(kind, c.kind);
    }
    DriveKind kind;
    ASSERT_TRUE(DriveKindOf("disk1s2", &kind));
    EXPECT_EQ(kind, DriveKind::Usb);
    ASSERT_TRUE(DriveKindOf("disk2", &kind));
    EXPECT_EQ(kind, DriveKind::Internal);
    EXPECT_FALSE(DriveKindOf("disk9", &kind));
}

TEST_F(FakeMachine, PartitionsAreSlicesOfTheirDisk)
{
    const QList<BlockMedium> parts = ListPartitions(ListWholeMedia().at(1));
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].bsdName, "disk1s1");
    EXPECT_EQ(parts[1].bsdName, "disk1s2");
    EXPECT_EQ(parts[1].node, "/dev/sda2");
    EXPECT_EQ(parts[1].startSector, 2048);
    EXPECT_EQ(parts[1].wholeBsdName, "disk1");

    BlockMedium found;
    ASSERT_TRUE(FindMedium("/dev/rdisk1s2", &found));
    EXPECT_EQ(found.node, "/dev/sda2");
    ASSERT_TRUE(FindMedium("/dev/disk4", &found));
    EXPECT_EQ(found.node, "/dev/loop0");
    EXPECT_FALSE(FindMedium("/dev/rdisk1s3", &found));
    EXPECT_FALSE(FindMedium("/dev/rdisk5", &found));
}

TEST_F(FakeMachine, DeviceNamesThatNameNoMediumDoNotOpenAndImagesPassThrough)
{
    errno = 0;
    EXPECT_EQ(OpenRawDevice("/dev/rdisk7s1"), -1);
    EXPECT_EQ(errno, ENOENT);
    Write(sys.File("image.dmg"), "data");
    const int fd = OpenRawDevice(sys.File("image.dmg"));
    EXPECT_GE(fd, 0);
    if (fd >= 0)
        close(fd);
}

// A disk keeps its name while others come and go; a name is never given to
// another medium, and a medium that comes back gets its own again.
TEST_F(FakeMachine, DisksKeepTheirNamesWhenOthersComeAndGo)
{
    ASSERT_EQ(Names().toStdString(), "disk0=nvme0n1 disk1=sda disk2=sdb disk3=vdb disk4=loop0");

    sys.Disk("hda", "300", "pci0000:00/ata3/host2/target2");   // sorts before every other
    EXPECT_EQ(Names().toStdString(), "disk0=nvme0n1 disk1=sda disk2=sdb disk3=vdb disk4=loop0 disk5=hda");

    QDir(Block("sdb")).removeRecursively();
    QDir(Block("loop0")).removeRecursively();
    EXPECT_EQ(Names().toStdString(), "disk0=nvme0n1 disk1=sda disk3=vdb disk5=hda");
    BlockMedium gone;
    EXPECT_FALSE(FindMedium("disk2", &gone));

    // Another image on the same loop device is another medium; the old image
    // attached on another device is the old one.
    Write(Block("loop0/size"), "64");
    Write(Block("loop0/loop/backing_file"), "/tmp/other.img");
    Write(Block("loop3/size"), "640");
    Write(Block("loop3/loop/backing_file"), "/tmp/x.img");
    sys.Disk("sdb", "2048", "pci0000:00/ata1/host0/target0");
    EXPECT_EQ(Names().toStdString(),
              "disk0=nvme0n1 disk1=sda disk2=sdb disk3=vdb disk4=loop3 disk5=hda disk6=loop0");
}

// A disk without serial has only its model and size: two such disks are told
// apart by their devices, and one never takes the other's old name.
TEST_F(FakeMachine, AWeakIdentityStaysWithItsDevice)
{
    ASSERT_EQ(NameOf("sdb"), "disk2");
    sys.Disk("sdc", "2048", "pci0000:00/ata1/host0/target9");   // as sdb: no model, same size
    ASSERT_EQ(NameOf("sdc"), "disk5");
    QDir(Block("sdb")).removeRecursively();
    sys.Disk("sdd", "2048", "pci0000:00/ata1/host0/target8");
    EXPECT_EQ(NameOf("sdd"), "disk6");
    EXPECT_EQ(NameOf("sdc"), "disk5");
}

// The registry is of one boot: a file an earlier boot left names nothing.
TEST_F(FakeMachine, ARegistryOfAnotherBootIsStartedAfresh)
{
    Write(sys.File("run/drive-names"), "boot 00000000-old\n7\tsdb\tmodel:/1048576");
    EXPECT_EQ(NameOf("sdb"), "disk2");
}

TEST(DeviceNames, SliceOfName)
{
    const struct { const char* name; int slice; } cases[] = {
        {"disk0", 0}, {"disk12s3", 3}, {"/dev/disk2", 0}, {"/dev/rdisk2s10", 10},
        {"/dev/sda", -1}, {"disk", -1}, {"disk1s", -1}, {"/dev/rrdisk1", -1}, {"/tmp/disk1", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SliceOfName(c.name), c.slice) << c.name;
    EXPECT_FALSE(IsDeviceName("disk1"));
    EXPECT_TRUE(IsDeviceName("/dev/rdisk1s1"));
}

} // namespace
