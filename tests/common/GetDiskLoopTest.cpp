#include "common/DriveList.h"
#include "common/GetDisk.h"
#include "platform/BlockDevices.h"
#include "platform/RawDevice.h"
#include "platform/ToolRunner.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

#include <unistd.h>

namespace {

// An image with an MBR and two partitions on a loop device, detached however
// the test ends.
class LoopDisk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        image = dir.file("mbr.img");
        const QString made = MakePartitionedImage(image, 32, "label: dos\nstart=2048, size=20480, type=c\nstart=22528, type=7\n");
        ASSERT_TRUE(made.isEmpty()) << made.toStdString();
        attached = std::make_unique<AttachedLoop>(image);
        ASSERT_TRUE(attached->error().isEmpty()) << attached->error().toStdString();
        loop = attached->node();
        ASSERT_TRUE(QFileInfo::exists(loop + "p2")) << "the loop device's partitions did not appear";
    }
    void TearDown() override
    {
        attached.reset();
        QMutexLocker lock(&DriveListLock());
        FreeDriveList();
    }

    LoopDeviceLock lock;

    BlockMedium Medium() const
    {
        for (const BlockMedium& m : ListWholeMedia())
            if (m.node == loop)
                return m;
        ADD_FAILURE() << loop.toStdString() << " is not among the media";
        return BlockMedium();
    }

    TempDir dir;
    QString image;
    std::unique_ptr<AttachedLoop> attached;
    QString loop;
};

QString InfoValue(const QByteArray& info, const QString& label)
{
    const QRegularExpression re("^\\s*" + QRegularExpression::escape(label) + ":\\s*(.*)$",
                                QRegularExpression::MultilineOption);
    return re.match(QString::fromUtf8(info)).captured(1).trimmed();
}

TEST_F(LoopDisk, IsListedAsAWholeDiskWithItsSizeAndBlockSize)
{
    const BlockMedium m = Medium();
    ASSERT_FALSE(m.bsdName.isEmpty());
    QMutexLocker lock(&DriveListLock());
    GetDisk();
    const Drive* found = nullptr;
    for (const Drive* d = pDriveListStart; d; d = d->pNext)
        if (GetUtf16Field(d->DevicePath, sizeof d->DevicePath, d->dwDevicePathBytes) == "/dev/r" + m.bsdName)
            found = d;
    ASSERT_NE(found, nullptr) << m.bsdName.toStdString();
    EXPECT_EQ(found->llTotalBytes, 32u << 20);
    EXPECT_EQ(found->dwSectorSize, 512u);
    EXPECT_EQ(found->dwKind, 1u);
    EXPECT_EQ(found->dwParentId, 0u);
    EXPECT_EQ(found->bExternal, 1) << "a disk image is ejectable";
    EXPECT_EQ(GetTextField(found->SizeText, sizeof found->SizeText), "32 MB");
    EXPECT_EQ(GetUtf16Field(found->DisplayName, sizeof found->DisplayName, found->dwNameBytes), "Disk Image Media");
}

TEST_F(LoopDisk, StandInToolsDescribeItAsTheSleuthKitReadsIt)
{
    const BlockMedium m = Medium();
    const ToolResult info = RunTool("diskutil", {"info", "/dev/" + m.bsdName});
    ASSERT_TRUE(info.ok()) << info.error.toStdString();
    EXPECT_EQ(InfoValue(info.out, "Device Identifier"), m.bsdName);
    EXPECT_EQ(InfoValue(info.out, "Whole"), "Yes");
    EXPECT_EQ(InfoValue(info.out, "Ejectable"), "Yes");
    EXPECT_EQ(InfoValue(info.out, "Total Size"), "33.6 MB (33554432 Bytes)");

    const ToolResult part = RunTool("diskutil", {"info", m.bsdName + "s2"});
    ASSERT_TRUE(part.ok()) << part.error.toStdString();
    EXPECT_EQ(InfoValue(part.out, "Part of Whole"), m.bsdName);
    EXPECT_EQ(InfoValue(part.out, "Partition Type"), "Windows_NTFS");
    EXPECT_EQ(InfoValue(part.out, "Total Size"), "22.0 MB (22020096 Bytes)");

    const ToolResult list = RunTool("diskutil", {"list", m.bsdName});
    ASSERT_TRUE(list.ok());
    EXPECT_TRUE(list.out.contains(" " + (m.bsdName + "s1\n").toUtf8()));
    EXPECT_TRUE(list.out.contains(" " + (m.bsdName + "s2\n").toUtf8()));

    // Partition starts as fdisk prints them, against mmls.
    const ToolResult fdisk = RunTool("fdisk", {"/dev/r" + m.bsdName});
    ASSERT_TRUE(fdisk.ok());
    const QString mmls = HostToolOutput("mmls", {loop});
    for (const char* start : {"2048", "22528"}) {
        EXPECT_TRUE(QString::fromUtf8(fdisk.out).contains(QRegularExpression(QString("\\[\\s+%1 - ").arg(start))));
        EXPECT_TRUE(mmls.contains(QString("%1").arg(start, 10, QChar('0'))));
    }

    // The device name reaches the partition's own bytes.
    char viaName[512] = {}, viaNode[512] = {};
    const int a = OpenRawDevice("/dev/r" + m.bsdName + "s1");
    const int b = OpenRawDevice(loop + "p1");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(pread(a, viaName, sizeof viaName, 0), 512);
    EXPECT_EQ(pread(b, viaNode, sizeof viaNode, 0), 512);
    close(a);
    close(b);
    EXPECT_EQ(QByteArray(viaName, 512), QByteArray(viaNode, 512));
}

TEST(StandInTools, CallsTheyCannotServeFailWithAMessage)
{
    for (const QStringList& call : {QStringList{"shutdown", "-h", "now"}, QStringList{"osascript", "-e", "x"},
                                    QStringList{"diskutil", "eraseDisk", "JHFS+", "x", "disk9"},
                                    QStringList{"killall", "Finder"}, QStringList{"open", "-a", "x"}}) {
        const ToolResult r = RunTool(call.first(), call.mid(1));
        EXPECT_TRUE(r.started) << call.first().toStdString() << " has no stand-in in libexec/salvora";
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(r.error.contains("not available")) << r.error.toStdString();
    }
    for (const QStringList& call : {QStringList{"diskutil", "apfs", "list"}, QStringList{"diskutil", "cs", "list"},
                                    QStringList{"sw_vers"}, QStringList{"csrutil", "status"}, QStringList{"ioreg", "-l"}})
        EXPECT_TRUE(RunTool(call.first(), call.mid(1)).ok()) << call.join(' ').toStdString();
}

} // namespace

// The free space of a mounted volume, as df reads it; none for an unmounted one.
TEST_F(LoopDisk, MountedVolumeReportsItsFreeSpace)
{
    const BlockMedium m = Medium();
    bool ok = false;
    RunHost("mkfs.ext4", {"-q", "-F", loop + "p1"}, &ok);
    ASSERT_TRUE(ok) << "mkfs.ext4 (e2fsprogs) is needed";
    const ToolResult unmounted = RunTool("diskutil", {"info", m.bsdName + "s1"});
    ASSERT_TRUE(unmounted.ok()) << unmounted.error.toStdString();
    EXPECT_TRUE(InfoValue(unmounted.out, "Volume Free Space").isEmpty());

    TempDir mountDir;
    RunHost("mount", {"-o", "ro", loop + "p1", mountDir.path()}, &ok);
    ASSERT_TRUE(ok) << "mounting the ext4 volume failed";
    const ToolResult mounted = RunTool("diskutil", {"info", m.bsdName + "s1"});
    const QString avail = RunHost("df", {"-B1", "--output=avail", mountDir.path()}, &ok).split('\n').last().trimmed();
    bool unmountedAgain = false;
    RunHost("umount", {mountDir.path()}, &unmountedAgain);
    EXPECT_TRUE(unmountedAgain);
    ASSERT_TRUE(ok && !avail.isEmpty());
    EXPECT_TRUE(InfoValue(mounted.out, "Volume Free Space").contains("(" + avail + " Bytes)")) << mounted.out.toStdString();
}
