// The repair program's readings of the system tools' answers.
#include "PartitionTestSupport.h"
#include "../platform/FakeSysfs.h"
#include "common/DriveList.h"
#include "common/DiskSideLists.h"
#include "common/GetDisk.h"
#include "common/GetVol.h"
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

TEST(RepairApfs, AVolumeRecordTakesItsContainersFactsFromTheListing)
{
    BuildAPFSDriveList(R"(APFS Containers (2 found)
|
+-- Container disk1 5A0A3E9C-7B0B-4B57-9F6A-1A2B3C4D5E6F
|   ====================================================
|   APFS Container Reference:     disk1
|   Capacity Ceiling (Size):      500068036608 B (500.1 GB)
|   Capacity Available:           123456789 B (123.5 MB)
|   |
|   +-< Physical Store disk0s2 1E2F3A4B-0000-11AA-AA11-00306543ECAC
|   |   APFS Physical Store Disk:   disk0s2
|   |
|   +-> Volume disk1s1 8C1E5D0B-1111-2222-3333-444455556666
|   |   APFS Volume Disk (Role):   disk1s1 (No specific role)
|   |   Name:                      Macintosh HD
|   |   Mount Point:               /
|   |   Encrypted:                 No
|   |
|   +-> Volume disk1s2 9D2F6E1C-1111-2222-3333-444455556666
|   |   APFS Volume Disk (Role):   disk1s2 (Preboot)
|   |   Name:
|   |   Encrypted:                 Yes (Locked)
|   |
|   +-> Volume disk1s3 AE306F2D-1111-2222-3333-444455556666
|       APFS Volume Disk (Role):   disk1s3 (Recovery)
|       Name:                      Not applicable (no file system)
|       Encrypted:                 Yes (Unlocked)
|
+-- Container disk3 00000000-0000-0000-0000-0000000000AA
    APFS Container Reference:     disk3
    Capacity Ceiling (Size):      1073741823 B (1.1 GB)
    APFS Physical Store Disk:     disk9s1
    +-> Volume disk3s1 00000000-0000-0000-0000-0000000000BB
        APFS Volume Disk (Role):   disk3s1
        Name:                      Data
)");
    struct Want {
        const char* name; const char* sizeText; quint64 sectors; const char* container; const char* containerId;
        const char* volumeId; qint64 freeBytes; quint8 encrypted, locked;
    };
    const Want want[] = {
        {"Macintosh HD", "465 GB", 976695384, "disk1", "5A0A3E9C-7B0B-4B57-9F6A-1A2B3C4D5E6F",
         "8C1E5D0B-1111-2222-3333-444455556666", 123456789, 0, 0},
        {"/dev/disk1s2", "465 GB", 976695384, "disk1", "5A0A3E9C-7B0B-4B57-9F6A-1A2B3C4D5E6F",
         "9D2F6E1C-1111-2222-3333-444455556666", 123456789, 1, 1},
        {"/dev/disk1s3", "465 GB", 976695384, "disk1", "5A0A3E9C-7B0B-4B57-9F6A-1A2B3C4D5E6F",
         "AE306F2D-1111-2222-3333-444455556666", 123456789, 1, 0},
        {"Data", "0 GB", 2097151, "disk3", "00000000-0000-0000-0000-0000000000AA",
         "00000000-0000-0000-0000-0000000000BB", 0, 0, 0},
    };

    QMutexLocker lock(&DriveListLock());
    auto* store = new Drive();
    SetTextField(store->BsdName, sizeof store->BsdName, 23, "disk0s2");
    AppendToDriveList(store);
    GetVol vol;
    int i = 0;
    for (const APFS_DRIVE* n = pAPFS_DRIVEStart; n; n = n->pNext, ++i) {
        ASSERT_LT(i, 4);
        Drive record{};
        vol.CompleteAPFSVolume(&record, *n);
        const Want& w = want[i];
        EXPECT_EQ(GetUtf16Field(record.DisplayName, sizeof record.DisplayName, record.dwNameBytes), w.name) << i;
        EXPECT_EQ(Text(record.SizeText, sizeof record.SizeText), w.sizeText) << i;
        EXPECT_EQ(record.llSectorCount, w.sectors) << i;
        EXPECT_EQ(Text(record.repair.ContainerBsdName, 24), w.container) << i;
        EXPECT_EQ(Text(record.repair.ContainerIdentifier, 64), w.containerId) << i;
        EXPECT_EQ(Text(record.repair.VolumeIdentifier, 64), w.volumeId) << i;
        EXPECT_EQ(record.repair.llContainerFreeBytes, w.freeBytes) << i;
        EXPECT_EQ(record.repair.bApfsEncrypted, w.encrypted) << i;
        EXPECT_EQ(record.repair.bApfsLocked, w.locked) << i;
        EXPECT_EQ(record.bStartupVolume, i == 0 ? 1 : 0) << i;
        // The partition that holds disk1 takes each of its volumes' flag in turn; disk3's
        // store is not listed, so the partition keeps the flag of disk1s3.
        EXPECT_EQ(store->repair.bApfsEncrypted, i < 3 ? w.encrypted : 1) << i;
    }
    EXPECT_EQ(i, 4);
    FreeDriveList();
    FreeAPFSDriveList();
}
