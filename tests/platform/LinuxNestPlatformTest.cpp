/*
 * Tests how the Linux platform finds the disk images the running system was started from, and how
 * it reads firmware variables, finds mount points and runs mount_hfs. Most tests write a small
 * system tree into a FakeRoot and hand its path to LinuxNestPlatform as the root directory. The
 * loop device test uses the real root instead, and the UUID test compares ProbeFileSystem with the
 * blkid command on an image it patches.
 */
#include "platform/LinuxNestPlatform.h"
#include "platform/tools/BlkidFacts.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// Variable files are named "name-GUID", and the tests expect FirmwareOption to answer for this
// GUID only.
const char kGuid[] = "7c436110-ab2a-4bbb-a880-fe41995c9f82";

// A fake system tree: mountinfo, /sys and the firmware's variables as a test writes them.
class FakeRoot
{
public:
    // Writes the bytes exactly as given, with no newline added, because firmware variables are
    // binary.
    void Write(const QString& rel, const QByteArray& bytes) const
    {
        const QString path = m_dir.file(rel);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(bytes);
    }
    // A block device "major:minor" with its kernel name, and the file it reads when it is a loop device.
    void Device(const QString& devNumber, const QByteArray& name, const QByteArray& backingFile = QByteArray()) const
    {
        // The two files allow lookups in both directions: from the number to the name here, and
        // from the name to the number in the next.
        Write("sys/dev/block/" + devNumber + "/uevent", "MAJOR=x\nMINOR=y\nDEVNAME=" + name + "\nDEVTYPE=disk\n");
        Write("sys/class/block/" + name + "/dev", devNumber.toUtf8() + "\n");
        if (!backingFile.isEmpty())
            Write("sys/dev/block/" + devNumber + "/loop/backing_file", backingFile + "\n");
    }
    QString path() const { return m_dir.path(); }

private:
    TempDir m_dir;
};

// Root on loop3, whose file lies on loop2, whose file lies on sdb2.
const QByteArray kTwoLevelMounts =
    "22 1 7:3 / / ro,relatime - hfsplus /dev/loop3 ro\n"
    "30 22 7:2 / /run/inner ro - hfsplus /dev/loop2 ro\n"
    "31 22 8:18 / /run/outer\\040disk rw - hfsplus /dev/sdb2 rw\n"
    "32 22 0:5 / /proc rw - proc proc rw\n";

// Root is 7:3, or loop3. Its file lies under /run/inner, which is 7:2, or loop2, and that one's
// file lies under "/run/outer disk", which is 8:18, or sdb2. With no backing file, sdb2 ends the
// chain. Mountinfo writes the space as \040 but backing_file has it plain, so the two match only
// after decoding.
void TwoLevelChain(const FakeRoot& root)
{
    root.Write("proc/self/mountinfo", kTwoLevelMounts);
    root.Device("7:3", "loop3", "/run/inner/BaseSystem.dmg");
    root.Device("7:2", "loop2", "/run/outer disk/Install.dmg");
    root.Device("8:18", "sdb2");
}

// Puts the records on one line as "height:device", so that a mismatch prints readably. The
// outermost disk has height 0, and the root device itself is not listed: the two-level chain gives
// "1:loop2 0:sdb2".
QString Records(const QList<ImageSourceRecord>& records)
{
    QStringList text;
    for (const ImageSourceRecord& r : records)
        text << QString("%1:%2").arg(r.height).arg(r.device);
    return text.join(' ');
}

} // namespace

TEST(LinuxNestPlatform, ReadsTheLoopChainOutwards)
{
    // An empty list has two meanings, told apart by the return value: true when root is not on a
    // loop, false when the chain cannot be followed. In the self-reference case /BaseSystem.dmg
    // lies on /, which is 7:3 again, so the walk would never end. A holder without a uevent still
    // gets a record, with an empty name.
    const struct {
        const char* name;
        void (*setup)(const FakeRoot&);
        bool readable;
        const char* records;
    } cases[] = {
        {"two levels", TwoLevelChain, true, "1:loop2 0:sdb2"},
        {"root on a disk", [](const FakeRoot& r) {
             r.Write("proc/self/mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
             r.Device("8:1", "sda1");
         }, true, ""},
        {"no mountinfo", [](const FakeRoot&) {}, false, ""},
        {"a loop whose file lies on itself", [](const FakeRoot& r) {
             r.Write("proc/self/mountinfo", "22 1 7:3 / / ro - hfsplus /dev/loop3 ro\n");
             r.Device("7:3", "loop3", "/BaseSystem.dmg");
         }, false, ""},
        {"a holder without a name", [](const FakeRoot& r) {
             r.Write("proc/self/mountinfo", "22 1 7:3 / / ro - x x ro\n31 22 8:18 / /run/outer rw - x x rw\n");
             r.Device("7:3", "loop3", "/run/outer/BaseSystem.dmg");
         }, true, "0:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRoot root;
        c.setup(root);
        LinuxNestPlatform platform(root.path());
        QList<ImageSourceRecord> records;
        EXPECT_EQ(platform.ImageSourceRecords(&records), c.readable);
        EXPECT_EQ(Records(records), c.records);
    }
}

TEST(LinuxNestPlatform, ReadsFirmwareOptionsAndVolumePaths)
{
    FakeRoot root;
    // Made while the tree is still empty and kept for the whole test, so the answers below must
    // come from the files as they are at each call.
    LinuxNestPlatform platform(root.path());
    EXPECT_FALSE(platform.FirmwareOptionsAvailable());
    const QString vars = QString("sys/firmware/efi/efivars/%1-") + kGuid;
    // An efivarfs file starts with four attribute bytes, which are not part of the value. The
    // length is explicit because of the NULs: 4 + 5 bytes, of which "guest" is returned.
    root.Write(vars.arg("recovery-boot-mode"), QByteArray("\x07\x00\x00\x00guest", 9));
    root.Write(vars.arg("install-config"), QByteArray("\x07\x00", 2));
    root.Write(QString("sys/firmware/efi/efivars/install-product-url-00000000-0000-0000-0000-000000000000"),
               QByteArray("\x07\x00\x00\x00url", 7));
    EXPECT_TRUE(platform.FirmwareOptionsAvailable());
    EXPECT_EQ(platform.FirmwareOption("recovery-boot-mode"), QByteArray("guest"));
    EXPECT_FALSE(platform.FirmwareOption("install-config"));        // shorter than its attributes
    EXPECT_FALSE(platform.FirmwareOption("install-product-url"));   // another vendor's
    EXPECT_FALSE(platform.FirmwareOption("rc_imgsrc_info"));

    // From here the same tree serves the volume paths. sdc1 exists but has no mount, sdz9 does not
    // exist, and a name with a path in it must count as no disk although sdb2 itself is there.
    TwoLevelChain(root);
    root.Device("8:33", "sdc1");
    const struct {
        const char* device;
        VolumePathResult result;
        const char* path;
    } cases[] = {
        {"sdb2", VolumePathResult::Found, "/run/outer disk"},
        {"sdc1", VolumePathResult::NotMounted, ""},
        {"sdz9", VolumePathResult::NoDisk, ""},
        {"../sdb2", VolumePathResult::NoDisk, ""},
    };
    for (const auto& c : cases) {
        QString path;
        EXPECT_EQ(platform.VolumePath(c.device, &path), c.result) << c.device;
        EXPECT_EQ(path, c.path) << c.device;
    }
}

TEST(LinuxNestPlatform, RealLoopDeviceReportsItsBackingFile)
{
    LoopDeviceLock lock;
    TempDir dir;
    const QString image = dir.file("chain.img");
    ASSERT_EQ(MakePartitionedImage(image, 2, "label: dos\n,,83\n"), QString());
    AttachedLoop loop(image);
    ASSERT_FALSE(loop.node().isEmpty()) << loop.error().toStdString();
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(loop.node()).constData(), &st), 0);
    // st_rdev is the device that the node stands for; st_dev would be the file system the node
    // lies on.
    const QString devNumber = QString("%1:%2").arg(major(st.st_rdev)).arg(minor(st.st_rdev));
    LinuxNestPlatform platform("/");
    // The kernel reports the resolved path, so the expected one must be free of symbolic links
    // too.
    EXPECT_EQ(platform.LoopBackingFile(devNumber), QFileInfo(image).canonicalFilePath());
}

TEST(LinuxNestPlatform, MountAndPromotionRunMountHfsUnderTheRoot)
{
    TempDir tools;
    FakeRoot root;
    QFile script(tools.file("mount_hfs"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The fake tool logs each argument followed by a bar and ends each call with a newline, so a
    // path with a space still shows as one argument. It then fails with a message, to check that
    // status and error text come back.
    script.write("#!/bin/sh\nprintf '%s|' \"$@\" >> \"$(dirname \"$0\")/calls\"\necho >> \"$(dirname \"$0\")/calls\"\n"
                 "echo 'cannot' >&2\nexit 3\n");
    // Closing flushes the script, and Linux refuses to run a file that is still open for writing.
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("SALVORA_TOOLS_DIR", tools.path().toUtf8());
    LinuxNestPlatform platform(root.path());
    const ToolStatus mounted = platform.Mount(0, "/dev/sdb2", "/Volumes/Image Volume");
    const ToolStatus promoted = platform.RemountReadWrite("/dev/sdb2", "/Volumes/Image Volume");
    qunsetenv("SALVORA_TOOLS_DIR");
    EXPECT_EQ(mounted.status, 3);
    EXPECT_EQ(mounted.error, "cannot");
    EXPECT_EQ(promoted.status, 3);
    // The mount point is placed under the platform's root, but the device path is passed on as it
    // is.
    const QString point = root.path() + "/Volumes/Image Volume";
    EXPECT_EQ(QString::fromUtf8(FileContents(tools.file("calls"))),
              "-o|rdonly|/dev/sdb2|" + point + "|\n-o|rw|-o|update|/dev/sdb2|" + point + "|\n");
}

// The firmware names a level by its volume UUID; libblkid's reading of it must
// agree with the blkid command's.
TEST(HfsVolumeUuid, ProbeReadsWhatBlkidPrints)
{
    TempDir dir;
    QDir().mkpath(dir.file("tree"));
    QFile(dir.file("tree/a")).open(QIODevice::WriteOnly);
    bool ok = false;
    RunHost("xorriso", {"-as", "mkisofs", "-quiet", "-hfsplus", "-o", dir.file("v.iso"), dir.file("tree")}, &ok);
    ASSERT_TRUE(ok) << "xorriso is missing or failed";
    QByteArray image = FileContents(dir.file("v.iso"));
    // xorriso leaves the volume id zero: give the HFS+ header one.
    qint64 start = -1;
    // Volumes start on a sector boundary and have their header 1024 bytes in, so each step tests
    // one possible start. The bound keeps the first 112 header bytes, up to the end of the Finder
    // information, inside the image.
    for (qint64 at = 2048; at + 1024 + 112 <= image.size() && start < 0; at += 512)
        if (image.mid(at + 1024, 4) == QByteArray("H+\x00\x04", 4))
            start = at;
    ASSERT_GE(start, 0);
    // The Finder information starts at byte 80 of the header, and the volume id is its last 8
    // bytes, 24 further on. The size must not change, or everything behind it would shift.
    image.replace(start + 1024 + 80 + 24, 8, QByteArray::fromHex("0123456789abcdef"));
    QFile out(dir.file("v.iso"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(image);
    out.close();

    // The same offset goes to blkid and to ProbeFileSystem, so both look at the HFS+ volume and
    // not at the start of the ISO image.
    const QString expected = RunHost("blkid", {"-p", "-O", QString::number(start), "-s", "UUID", "-o", "value",
                                               dir.file("v.iso")}, &ok);
    ASSERT_TRUE(ok && !expected.isEmpty()) << "blkid found no UUID";
    FileSystemFacts facts;
    ASSERT_TRUE(ProbeFileSystem(dir.file("v.iso"), &facts, start));
    EXPECT_EQ(facts.type, "hfsplus");
    EXPECT_EQ(facts.uuid, expected);
}
