#include "platform/BlockDevices.h"
#include "platform/RawDevice.h"
#include "FakeSysfs.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <QFileInfo>

#include <cerrno>
#include <thread>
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

// Everything a record says, to compare two readings of one medium.
std::string Described(const BlockMedium& m)
{
    return QStringList{m.bsdName, m.sysName, m.node, m.wholeBsdName, QString::number(m.whole),
                       QString::number(m.partNo), QString::number(m.slice), QString::number(m.hasSize),
                       QString::number(m.sizeBytes), QString::number(m.startSector),
                       QString::number(m.logicalBlockSize), QString::number(m.blockSizeKnown),
                       QString::number(m.removable), QString::number(m.ejectable), QString::number(m.loop),
                       QString::number(m.readOnly), QString::number(m.kind), m.model, m.serial, m.protocol,
                       m.registryName, m.devNumber, m.identity, QString::number(m.usb.present)}
        .join('|')
        .toStdString();
}

// One load lists the media once: while its snapshot lives, listings and
// lookups on its thread answer what was there when it was made, and a disk's
// partitions what they were when first asked.
TEST_F(FakeMachine, ASnapshotAnswersEveryLookupFromOneReading)
{
    const QList<BlockMedium> before = ListWholeMedia();
    BlockMedium stick;
    ASSERT_TRUE(FindMedium("disk1", &stick));
    const QList<BlockMedium> stickParts = ListPartitions(stick);
    {
        const MediaSnapshot snapshot;
        BlockMedium first;
        ASSERT_TRUE(FindMedium("disk1s2", &first));
        QDir(Block("sdb")).removeRecursively();
        Write(Block("sda/removable"), "0");
        QDir(Block("sda/sda2")).removeRecursively();
        const MediaSnapshot inner;   // changes nothing: the outer one answers
        QStringList listed;
        for (const BlockMedium& m : ListWholeMedia())
            listed << QString::fromStdString(Described(m));
        QStringList expected;
        for (const BlockMedium& m : before)
            expected << QString::fromStdString(Described(m));
        EXPECT_EQ(listed, expected);
        BlockMedium found;
        ASSERT_TRUE(FindMedium("/dev/rdisk2", &found));
        EXPECT_EQ(found.sysName, "sdb");
        ASSERT_TRUE(FindMedium("disk1s2", &found));
        EXPECT_EQ(Described(found), Described(stickParts.at(1)));
        ASSERT_TRUE(FindMedium("disk1", &found));
        EXPECT_TRUE(found.removable);
        // Another thread reads the devices as they are.
        BlockMedium elsewhere;
        bool foundElsewhere = true;
        std::thread([&] { foundElsewhere = FindMedium("disk2", &elsewhere); }).join();
        EXPECT_FALSE(foundElsewhere);
    }
    EXPECT_EQ(Names().toStdString(), "disk0=nvme0n1 disk1=sda disk3=vdb disk4=loop0");
    BlockMedium found;
    EXPECT_FALSE(FindMedium("disk1s2", &found));
    ASSERT_TRUE(FindMedium("disk1", &found));
    EXPECT_FALSE(found.removable);
}

// A lookup of a disk the registry names reads that disk alone, and answers
// just what a listing of every disk answers; once the medium on that device
// is another one, the name is no longer its.
TEST_F(FakeMachine, ALookupOfANamedDiskAnswersAsTheListing)
{
    const struct { const char* name; const char* dev; } devices[] = {
        {"sdb", "8:16"}, {"sda", "8:0"}, {"nvme0n1", "259:0"}, {"vdb", "252:16"}, {"loop0", "7:0"},
    };
    QDir().mkpath(sys.File("dev/block"));
    for (const auto& d : devices) {
        Write(Block(QString::fromLatin1(d.name) + "/dev"), d.dev);
        ASSERT_TRUE(QFile::link(Block(QString::fromLatin1(d.name)), sys.File("dev/block/") + d.dev));
    }
    const QList<BlockMedium> listed = ListWholeMedia();
    ASSERT_EQ(listed.size(), 5);
    for (const BlockMedium& m : listed) {
        SCOPED_TRACE(m.bsdName.toStdString());
        BlockMedium alone;
        ASSERT_TRUE(FindMedium("/dev/r" + m.bsdName, &alone));
        EXPECT_EQ(Described(alone), Described(m));
        for (const BlockMedium& p : ListPartitions(m)) {
            BlockMedium part;
            ASSERT_TRUE(FindMedium(p.bsdName, &part));
            EXPECT_EQ(Described(part), Described(p));
        }
    }
    Write(Block("loop0/loop/backing_file"), "/tmp/other.img");
    BlockMedium old;
    EXPECT_FALSE(FindMedium("disk4", &old));
    EXPECT_EQ(NameOf("loop0"), "disk5");
    BlockMedium now;
    ASSERT_TRUE(FindMedium("disk5", &now));
    EXPECT_EQ(now.identity, "loop:/tmp/other.img@");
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
