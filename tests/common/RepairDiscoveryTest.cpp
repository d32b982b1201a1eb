// The repair program's readings of the system tools' answers.
#include "PartitionTestSupport.h"
#include "../platform/FakeSysfs.h"
#include "common/DriveList.h"
#include "common/GetDisk.h"
#include "common/RepairToolText.h"
#include "common/UsbSerialNumbers.h"

#include <QMutexLocker>

#include <gtest/gtest.h>

namespace {

QStringList Lines(const char* text)
{
    return QString::fromLatin1(text).split(QLatin1Char('\n'));
}

QString Text(const char* field, size_t bytes)
{
    return QString::fromLatin1(GetTextField(field, bytes));
}

// One device block of the profiler's report.
QByteArray UsbDevice(const char* serial, const char* maker, const char* bsdName)
{
    QByteArray block = "        Flash Disk:\n\n          Product ID: 0x5583\n          Vendor ID: 0x0781\n";
    if (*serial)
        block += QByteArray("          Serial Number: ") + serial + "\n";
    block += QByteArray("          Manufacturer: ") + maker + "\n          Location ID: 0x01200000 / 4\n";
    block += "          Media:\n            Flash Disk Media:\n";
    block += QByteArray("              BSD Name: ") + bsdName + "\n";
    block += QByteArray("              Volumes:\n                STICK:\n                  BSD Name: ") + bsdName
        + "s1\n\n";
    return block;
}

const char kHub[] = "USB:\n\n    USB 3.1 Bus:\n\n      Host Controller Driver: xhci_hcd\n\n"
                    "        Hub:\n\n          Product ID: 0x0610\n          Vendor ID: 0x05e3\n"
                    "          Location ID: 0x01100000 / 2\n\n";

} // namespace

TEST(RepairToolText, GptShowRowsKeepPartitionsAndNameFreeAreas)
{
    const char kShow[] =
        "      start       size  index  contents\n"
        "          0          1         PMBR\n"
        "          1          1         Pri GPT header\n"
        "          2         32         Pri GPT table\n"
        "         34          6\n"
        "         40     409600      1  GPT part - C12A7328-F81F-11D2-BA4B-00A0C93EC93B\n"
        "     409640  976695384      2  GPT part - 7C3457EF-0000-11AA-AA11-00306543ECAC\n"
        "  977105024         31\n"
        "  977105055    4000000      3  GPT part - 48465300-0000-11AA-AA11-00306543ECAC\n"
        "  981105055         17\n"
        "  981105072         32         Sec GPT table\n"
        "  981105104         17\n"
        "  981105105          1         Sec GPT header\n";
    struct Want { quint64 start; quint64 bytes; const char* name; };
    const Want want[] = {
        {409640, 976695384ull * 512, ""},
        {977105024, 15872, "FreeSpace0"},
        {977105055, 4000000ull * 512, ""},
        {981105055, 17 * 512, "FreeSpace1"},
    };
    const QList<PartitionInfo> rows = FillGUIDVolumList(Lines(kShow), 512);
    ASSERT_EQ(rows.size(), 4);
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].llStartSector, want[i].start) << i;
        EXPECT_EQ(rows[i].llSizeBytes, want[i].bytes) << i;
        EXPECT_EQ(rows[i].Name, want[i].name) << i;
        EXPECT_EQ(rows[i].bNamed, *want[i].name != 0) << i;
        EXPECT_EQ(rows[i].dwRowNumber, quint32(i)) << i;
    }
    EXPECT_TRUE(FillGUIDVolumList(Lines("tool failed\n"), 512).isEmpty());
}

TEST(RepairToolText, SystemAnswersAsTheVolumeListReadsThem)
{
    struct Case { const char* lines; const char* label; Qt::CaseSensitivity cs; const char* value; };
    const Case names[] = {
        {"   Volume Name:              Data HD\n", "Volume Name:", Qt::CaseSensitive, "Data HD"},
        {"   Volume Name:   Old\n   Volume Name:   New Name\n", "Volume Name:", Qt::CaseSensitive, "New Name"},
        {"   volume name:   Lower\n", "Volume Name:", Qt::CaseInsensitive, "Lower"},
        {"   Device / Media Name:      Locked Volume\n", "Device / Media Name:", Qt::CaseSensitive, "Locked Volume"},
        {"   Device Node:  /dev/disk3\n", "Volume Name:", Qt::CaseSensitive, ""},
    };
    for (const Case& c : names)
        EXPECT_EQ(LastValueOf(Lines(c.lines), c.label, c.cs), c.value) << c.lines;

    EXPECT_TRUE(NamesNtfs(Lines("   File System Personality:  NTFS\n")));
    EXPECT_TRUE(NamesNtfs(Lines("   File System:  Tuxera NTFS\n")));
    EXPECT_FALSE(NamesNtfs(Lines("   File System Personality:  Journaled HFS+\n")));
    EXPECT_FALSE(NamesNtfs(Lines("")));

    EXPECT_TRUE(NamesCoreStorage(Lines("   2:          Apple_CoreStorage Macintosh HD   499.4 GB   disk0s2\n")));
    EXPECT_FALSE(NamesCoreStorage(Lines("   1:                        EFI EFI      209.7 MB   disk0s1\n"
                                        "   2:                  Apple_HFS Macintosh HD 499.4 GB disk0s2\n")));

    for (const char* v : {"10.13", "10.13.6"})
        EXPECT_TRUE(IsRepairProtectedRelease(v)) << v;
    for (const char* v : {"10.14", "10.12.6", "12", ""})
        EXPECT_FALSE(IsRepairProtectedRelease(v)) << v;
}

TEST(UsbSerialNumbers, EachDeviceGivesItsOwnDiskItsSerialAndMaker)
{
    struct Want { const char* bsd; const char* serial; const char* maker; };
    struct Case { const char* what; QByteArray report; QList<Want> want; };
    const QList<Case> cases = {
        {"one stick", kHub + UsbDevice("4C530001", "SanDisk", "disk2"), {{"disk2", "4C530001", "SanDisk"}}},
        {"a maker of several words", UsbDevice("WD01", "Western  Digital", "disk3"),
         {{"disk3", "WD01", "Western Digital"}}},
        {"a maker with Inc costs only its own disk",
         UsbDevice("AAA1", "Example Storage Company Inc.", "disk2") + UsbDevice("BBB2", "Generic", "disk3"),
         {{"disk3", "BBB2", "Generic"}}},
        {"an excluded maker", UsbDevice("CCC3", "Logitech", "disk2"), {}},
        {"an all-zero serial", UsbDevice("000000000000", "Generic", "disk2"), {}},
        {"no serial", UsbDevice("", "Generic", "disk2"), {}},
        {"duplicate serials near",
         UsbDevice("DUP1", "Generic", "disk2") + UsbDevice("DUP1", "Generic", "disk3"), {{"disk2", "DUP1", "Generic"}}},
        {"duplicate serials far",
         UsbDevice("DUP1", "Generic", "disk2") + UsbDevice("OTHER", "Generic", "disk3")
             + UsbDevice("DUP1", "Generic", "disk4"),
         {{"disk2", "DUP1", "Generic"}, {"disk3", "OTHER", "Generic"}}},
        {"a hub holds no disk", kHub, {}},
    };
    for (const Case& c : cases) {
        const QList<USBSerialNumberInfo> got = ParseUsbSerialNumbers(c.report);
        ASSERT_EQ(got.size(), c.want.size()) << c.what;
        for (int i = 0; i < got.size(); ++i) {
            EXPECT_EQ(Text(got[i].BsdName, sizeof got[i].BsdName), c.want[i].bsd) << c.what;
            EXPECT_EQ(Text(got[i].SerialNumber, sizeof got[i].SerialNumber), c.want[i].serial) << c.what;
            EXPECT_EQ(Text(got[i].Manufacturer, sizeof got[i].Manufacturer), c.want[i].maker) << c.what;
        }
    }
}

TEST(UsbSerialNumbers, AFailedProfilerKeepsTheLastListAndAReportWithoutDisksEmptiesIt)
{
    TempDir tools;
    const ToolsDirOverride over(tools.path());
    WriteFakeTool(tools.path(), "system_profiler", UsbDevice("KEEP1", "Generic", "disk2"));
    GetUSBSerialNumber();
    WriteFakeToolByArgs(tools.path(), "system_profiler", {});   // fails every call
    GetUSBSerialNumber();
    ASSERT_EQ(USBSerialNumbers().size(), 1);

    QMutexLocker lock(&DriveListLock());
    Drive disk{}, other{};
    disk.dwDevicePathBytes = SetUtf16Field(disk.DevicePath, sizeof disk.DevicePath, "/dev/rdisk2");
    other.dwDevicePathBytes = SetUtf16Field(other.DevicePath, sizeof other.DevicePath, "/dev/rdisk20");
    TakeUsbSerialNumber(&disk);
    TakeUsbSerialNumber(&other);
    EXPECT_EQ(Text(disk.repair.UsbSerialNumber, sizeof disk.repair.UsbSerialNumber), "KEEP1");
    EXPECT_EQ(Text(disk.repair.UsbManufacturer, sizeof disk.repair.UsbManufacturer), "Generic");
    EXPECT_EQ(disk.bExternal, 1);
    EXPECT_EQ(other.bExternal, 0);
    EXPECT_EQ(Text(other.repair.UsbSerialNumber, sizeof other.repair.UsbSerialNumber), "");

    WriteFakeTool(tools.path(), "system_profiler", kHub);
    GetUSBSerialNumber();
    EXPECT_TRUE(USBSerialNumbers().isEmpty());
}

TEST(UsbSerialNumbers, TheStandInReportsTheUsbDisksOfSysfs)
{
    FakeSysfs sys;
    sys.Disk("sda", "4096", "pci0000:00/ata1/host0/target0", "0", "Fixed Disk");
    sys.Disk("sdb", "8192", "pci0000:00/usb1/1-2/1-2:1.0/host6/target6:0:0/6:0:0:0", "1", "Flash Disk");
    sys.UsbDevice("pci0000:00/usb1/1-2", "0781", "5583", "Example Storage Maker", "4C530001");
    sys.Disk("sdc", "8192", "pci0000:00/usb1/1-3/1-3:1.0/host7/target7:0:0/7:0:0:0", "0", "Bridge Disk");
    sys.UsbDevice("pci0000:00/usb1/1-3", "152d", "0578", "Example Bridge Maker", "");

    QMutexLocker lock(&DriveListLock());
    GetDisk();
    GetUSBSerialNumber();
    struct Want { const char* path; const char* serial; const char* maker; quint8 external; };
    const Want want[] = {
        {"/dev/rdisk0", "", "", 0},
        {"/dev/rdisk1", "4C530001", "Example Storage Maker", 1},
        {"/dev/rdisk2", "", "", 1},   // no serial number: the disk is external by its bus alone
    };
    int i = 0;
    for (Drive* d = pDriveListStart; d && i < 3; d = d->pNext, ++i) {
        TakeUsbSerialNumber(d);
        EXPECT_EQ(GetUtf16Field(d->DevicePath, sizeof d->DevicePath, d->dwDevicePathBytes), want[i].path);
        EXPECT_EQ(Text(d->repair.UsbSerialNumber, sizeof d->repair.UsbSerialNumber), want[i].serial) << i;
        EXPECT_EQ(Text(d->repair.UsbManufacturer, sizeof d->repair.UsbManufacturer), want[i].maker) << i;
        EXPECT_EQ(d->bExternal, want[i].external) << i;
    }
    EXPECT_EQ(i, 3);
    FreeDriveList();
}
