// A disk without a map is described by the system's disk tool (a fake here).
#include "PartitionTestSupport.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

TEST(DiskDescription, DiskWithoutMapSignature)
{
    struct Case {
        const char* what; const char* output; int count; const char* fs; const char* name; int code = -1;
        int partitionType = -1;
    };
    const Case cases[] = {
        {"named HFS Plus volume",
         "   Device Identifier:        disk4\n   Volume Name:              Backup  Disk\n"
         "   Mounted:                  Yes\n   File System Personality:  Journaled HFS+\n"
         "   Total Size:               1.5 MB (1474560 Bytes) (exactly 2880 512-Byte-Units)\n",
         1, "HFS+", "BackupDisk"},
        {"FAT32 personality", "   File System Personality:  MS-DOS FAT32\n   Volume Name: STICK\n", 1, "FAT32", "STICK", 2, 11},
        // Installer images written to a stick: classic HFS goes to the HFS scanner,
        // ISO 9660 and UDF keep their names and go to the disc readers, no
        // volume scanner (the code of an untagged volume); none of them is FAT.
        {"classic HFS personality", "   File System Personality:  HFS\n   Volume Name: Old\n", 1, "HFS", "Old", 1},
        {"ISO 9660 personality", "   File System Personality:  ISO 9660\n   Volume Name: CD\n", 1, "ISO 9660", "CD", 7},
        {"UDF personality", "   File System Personality:  UDF\n   Volume Name: DVD\n", 1, "UDF", "DVD", 7},
        {"ExFAT personality", "   File System Personality:  ExFAT\n   Volume Name: X\n", 1, "ExFAT", "X", 3},
        {"NTFS personality", "   File System Personality:  NTFS\n   Volume Name: W\n", 1, "NTFS", "W", 4},
        {"APFS personality", "   File System Personality:  APFS\n   Volume Name: A\n", 1, "APFS", "A", 6},
        // A file system no scanner reads is not FAT, nor HFS+: no tag here (the
        // system's name for it comes with the volume's identifier), the code of
        // an untagged volume, and no FAT type.
        {"ext4 personality", "   File System Personality:  ext4\n   Volume Name: L\n", 1, "", "L", 7, 0},
        {"unknown personality", "   File System Personality:  zonefs\n   Volume Name: Z\n", 1, "", "Z", 7, 0},
        // The image holds classic HFS: no HFS+ header, so nothing names the kind.
        {"no file system: named by the disk",
         "   Volume Name:              Not applicable (no file system)\n", 1, "", nullptr, 7},
        {"EFI partition", "   Partition Type:           EFI\n", 0, "", ""},
        {"mounted under /private/var", "   Mount Point:              /private/var/vm\n", 0, "", ""},
        {"zero size", "   Total Size:               0 B (0 Bytes) (exactly 0 512-Byte-Units)\n", 0, "", ""},
        {"size line ends the reading",
         "   Total Size:               1.5 MB (1474560 Bytes)\n   Partition Type:           EFI\n", 1, "", nullptr},
    };
    const QString img = FixturePath(QStringLiteral("hfs.img"));   // no 0x55AA at byte 510
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tools;
        WriteFakeTool(tools.path(), QStringLiteral("diskutil"), c.output);
        ToolsDirOverride over(tools.path());
        const QList<FoundVolume> v = WalkImage(img);
        ASSERT_EQ(v.size(), c.count);
        if (!c.count)
            continue;
        EXPECT_EQ(v[0].start, 0u);
        EXPECT_EQ(v[0].sectors, 2880u);
        EXPECT_EQ(v[0].fileSystem, QLatin1String(c.fs));
        EXPECT_EQ(v[0].name, c.name ? QString::fromLatin1(c.name) : img);
        if (c.code >= 0) {
            EXPECT_EQ(v[0].fsCode, c.code);
            EXPECT_EQ(v[0].hfsStart, 0u);
        }
        if (c.partitionType >= 0) {
            EXPECT_EQ(v[0].partitionType, c.partitionType);
        }
        QFile args(tools.file(QStringLiteral("diskutil.args")));
        ASSERT_TRUE(args.open(QIODevice::ReadOnly));
        EXPECT_EQ(args.readAll(), "info\n" + img.toUtf8() + "\n");
    }
}

// When the tool names no file system (or cannot run), only the disk's own HFS+
// header gives a name; without one the disk is listed untagged.
TEST(DiskDescription, UnnamedDiskIsTaggedOnlyByItsOwnSignature)
{
    TempDir dir;
    const QString headed = dir.file(QStringLiteral("headed.img"));
    {
        QFile f(headed);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(2880 * 512) && f.seek(1024) && f.write("H+\0\4", 4) == 4);
    }
    const struct { const char* what; QString image; const char* fs; } disks[] = {
        {"HFS+ header at byte 1024", headed, "HFS+"},
        {"classic HFS, no HFS+ header", FixturePath(QStringLiteral("hfs.img")), ""},
    };
    for (const auto& disk : disks)
        for (const char* output : {"   Volume Name:              Not applicable (no file system)\n", ""}) {
            SCOPED_TRACE(std::string(disk.what) + (*output ? ", nothing named" : ", no tool"));
            TempDir tools;
            if (*output)
                WriteFakeTool(tools.path(), QStringLiteral("diskutil"), output);
            ToolsDirOverride over(tools.path());
            const QList<FoundVolume> v = WalkImage(disk.image);
            ASSERT_EQ(v.size(), 1);
            EXPECT_EQ(v[0].fileSystem, QLatin1String(disk.fs));
            EXPECT_EQ(v[0].sectors, 2880u);
        }
}

TEST(DiskDescription, UnreadableDeviceYieldsNothing)
{
    TempDir tools;
    WriteFakeTool(tools.path(), QStringLiteral("diskutil"), "   Volume Name: Ghost\n");
    ToolsDirOverride over(tools.path());
    EXPECT_TRUE(WalkImage(tools.file(QStringLiteral("no-such.img"))).isEmpty());
}
