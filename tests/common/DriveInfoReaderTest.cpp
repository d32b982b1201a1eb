#include "common/Drive.h"
#include "common/DriveInfoReader.h"

#include <gtest/gtest.h>

namespace {

Drive Volume(const QString& name, quint8 mounted, const QString& mountPoint = QString())
{
    Drive d{};
    d.dwNameBytes = SetUtf16Field(d.DisplayName, sizeof d.DisplayName, name);
    d.dwMountPointBytes = SetUtf16Field(d.MountPoint, sizeof d.MountPoint, mountPoint);
    d.bMounted = mounted;
    d.dwParentId = 1;
    SetTextField(d.BsdName, sizeof d.BsdName, 23, "disk2s1");
    return d;
}

QStringList Lines(const char* text)
{
    return QString::fromLatin1(text).split('\n');
}

// "pane|label|value" per entry, in order.
QStringList Flat(const DiskReport& report)
{
    QStringList out;
    for (const DetailEntry& e : report.entries)
        out << QString("%1|%2|%3|%4").arg(e.pane).arg(e.label, e.value).arg(e.blocksAfter);
    return out;
}

// The current report form of a mounted volume.
const char* const kNewForm =
    "   Device Identifier:         disk2s1\n"
    "   Device Node:               /dev/disk9999s1\n"   // no medium has it: the text stays
    "   Whole:                     No\n"
    "   Part of Whole:             disk2\n"
    "\n"
    "   Volume Name:               USB STICK\n"
    "   Mounted:                   Yes\n"
    "   Mount Point:               /Volumes/USB STICK 1\n"
    "\n"
    "   Partition Type:            DOS_FAT_32\n"
    "   File System Personality:   MS-DOS FAT32\n"
    "   Type (Bundle):             msdos\n"
    "   Name (User Visible):       MS-DOS (FAT32)\n"
    "   Owners:                    disabled\n"
    "\n"
    "   Protocol:                  USB\n"
    "   Ejectable:                 No\n"
    "\n"
    "   Disk Size:                 15.6 GB (15610576896 Bytes) (exactly 30489408 512-Byte-Units)\n"
    "   Volume Free Space:         12.1 GB (12100000000 Bytes) (exactly 23632812 512-Byte-Units)\n";

} // namespace

TEST(DriveInfoReader, ReadsTheCurrentFormIntoTheTwoPanes)
{
    const Drive d = Volume("USB STICK", 1, "/media/usb");
    EXPECT_EQ(Flat(ReadDiskReport(Lines(kNewForm), d)).join('\n').toStdString(),
              (QStringList{"1|Device Identifier : |disk2s1|2", "2|Device Node : |/dev/disk9999s1|2",
                           "1|Volume Name : |USB STICK|2", "2|Mounted : |Yes|2",
                           // the record's real mount point, not one made from the name
                           "1|Mount Point : |/media/usb|2", "1|Partition Type : |DOS_FAT_32|2",
                           // "Type (Bundle):" and "Name (User Visible):" hold no key
                           "2|Owners : |Disabled|2",
                           "1|Protocol : |USB|2", "1|Ejectable : |No|2",
                           "1|Available Space : |11.26 GB (12100000000 Bytes)|2"}).join('\n').toStdString());
    EXPECT_EQ(ReadDiskReport(Lines(kNewForm), d).icon.toStdString(), ":/images/DriveWindow/img_Drive.png");
}

TEST(DriveInfoReader, UnmountedVolumeShowsNoFreeSpaceAndReportsMountPointWhenRecordHasNone)
{
    const QStringList flat = Flat(ReadDiskReport(Lines(kNewForm), Volume("USB STICK", 0)));
    EXPECT_FALSE(flat.join('\n').contains("Available Space"));
    EXPECT_TRUE(flat.contains("1|Mount Point : |/Volumes/USB STICK 1|2"));
}

TEST(DriveInfoReader, ValuesByCase)
{
    struct Case {
        const char* line;
        const char* want;  // pane|label|value|blocks, or "" for no entry
    };
    const Case cases[] = {
        // the older form; the report's column padding is not part of the size; the
        // figure is the records' (binary units, cut), made from the byte count
        {"   Total Size:  465.8 Gi (500107862016 B) (exactly 976773168 512-Byte-Blocks)",
         "1|Drive Capacity : |465.76 GB (500107862016 Bytes)|2"},
        {"   Volume Total Space: 1.0 GB (1000000000 Bytes) (exactly 1953125 512-Byte-Units)",
         "1|Drive Capacity : |953.67 MB (1000000000 Bytes)|2"},
        {"   Total Size:                   1.5 MB (1474560 Bytes)", "1|Drive Capacity : |1.40 MB (1474560 Bytes)|2"},
        {"   Total Size:   32.0 MB (33554432 Bytes)", "1|Drive Capacity : |32 MB (33554432 Bytes)|2"},
        {"   Total Size:   12345", "1|Drive Capacity : |12345Bytes)|2"},
        {"   Media Type:               generic", "2|Type : |Generic|2"},
        {"   Media Name:               SanDisk Cruzer", "2|Name : |SanDisk Cruzer|2"},
        {"   Device / Media Name:      Two  Blanks   Three", "1|Device / Media Name : |TwoBlanks Three|2"},
        {"   Bootable:                 is bootable", "1|Bootable : |Is bootable|2"},
        {"   Journal:                  Journal size 8192 KB at offset 0x1", "2|Journal : |Journal size 8192 KB at offset 0x1|2"},
        {"   Ejectable:                Yes", "1|Ejectable : |Yes|2"},
        {"   Mounted:", ""},
        {"   Whole:                    Yes", ""},
        {"   Device Identifier:  disk0: extra", "1|Device Identifier : |disk0|2"},
    };
    const Drive d = Volume("V", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const QStringList flat = Flat(ReadDiskReport({QString::fromLatin1(c.line)}, d));
        EXPECT_EQ(flat.join('\n').toStdString(), c.want);
    }
}

TEST(DriveInfoReader, LastEjectableLineSetsTheIconAndNoneLeavesItUnset)
{
    const Drive d = Volume("V", 1);
    EXPECT_EQ(ReadDiskReport({"   Ejectable:  No", "   Ejectable:  Yes"}, d).icon.toStdString(),
              ":/images/DriveWindow/img_ExternalDrive.png");
    EXPECT_TRUE(ReadDiskReport({"   Protocol:  SATA"}, d).icon.isEmpty());
    EXPECT_TRUE(ReadDiskReport({}, d).entries.isEmpty());
}

TEST(DriveInfoReader, AsksForRootThenBsdNameAndNothingForMapEntries)
{
    Drive root = Volume("Macintosh HD", 1);
    root.bStartupVolume = 1;
    EXPECT_EQ(DiskInfoDevice(root).toStdString(), "/");
    EXPECT_EQ(DiskInfoDevice(Volume("V", 1)).toStdString(), "disk2s1");

    Drive mapEntry{};
    mapEntry.bScheme = 3;
    EXPECT_EQ(DiskInfoDevice(mapEntry).toStdString(), "");
    EXPECT_TRUE(RunDiskInfo(DiskInfoDevice(mapEntry)).isEmpty());

    Drive utf16Only{};
    utf16Only.dwDevicePathBytes = SetUtf16Field(utf16Only.DevicePath, sizeof utf16Only.DevicePath, "disk3s2");
    EXPECT_EQ(DiskInfoDevice(utf16Only).toStdString(), "disk3s2");
}

TEST(DriveInfoReader, FreeSpaceFromVolumeAndPlainLines)
{
    struct Case {
        QStringList lines;
        quint64 want;
    };
    const Case cases[] = {
        {Lines(kNewForm), 12100000000ULL},
        {{"   Free Space:               2.0 GB (2147483648 Bytes)"}, 2147483648ULL},
        {{"   Volume Available Space:   3.0 GB (3221225472 Bytes) (exactly 6291456 512-Byte-Units)"}, 3221225472ULL},
        // a first suitable line with too few words gives way to the next
        {{"   Free Space:  none", "   Free Space:               1.0 KB (1024 Bytes)"}, 1024},
        {{"   Free Space:               1.0 GB (lots Bytes)"}, 0},
        {{"   Total Size:               1.0 GB (1073741824 Bytes)"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.join('|').toStdString());
        EXPECT_EQ(ReadFreeSpace(c.lines), c.want);
    }
}

TEST(DriveInfoReader, AVolumeWithoutAReportIsDescribedByItsRecord)
{
    Drive v = Volume("SECOND VOL", 0);
    SetTextField(v.BsdName, sizeof v.BsdName, 23, "disk9s3");
    SetTextField(v.FileSystemName, sizeof v.FileSystemName, 15, "HFS+");
    SetTextField(v.SizeText, sizeof v.SizeText, 31, "20 KB");
    v.llSectorCount = 40;
    v.dwSectorSize = 512;
    EXPECT_EQ(Flat(RecordReport(v)), (QStringList{"1|Device Identifier : |disk9s3|2", "1|Volume Name : |SECOND VOL|2",
                                                  "1|File System : |HFS+|2",
                                                  "1|Drive Capacity : |20 KB (20480 Bytes)|2"}));
    Drive disk = v;
    disk.dwParentId = 0;
    EXPECT_TRUE(RecordReport(disk).entries.isEmpty()) << "a whole disk is the tool's to describe";
}
