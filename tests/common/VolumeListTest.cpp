// The volume list's system probes, fed with canned macOS tool output.
#include "PartitionTestSupport.h"
#include "TestSupport.h"
#include "common/DiskSideLists.h"
#include "common/DriveList.h"
#include "common/GetDisk.h"
#include "common/GetVol.h"
#include "common/LinkedList.h"
#include "common/PartitionProbes.h"
#include "common/SystemProbes.h"
#include "common/VolumeInfo.h"
#include "common/VolumeNames.h"

#include <QMutexLocker>

#include <gtest/gtest.h>

#include <cstring>

namespace {

QStringList Lines(const char* text)
{
    return QString::fromUtf8(text).split(QLatin1Char('\n'));
}

QString Utf16(const unsigned char* field, size_t bytes, quint32 length)
{
    return GetUtf16Field(field, bytes, length);
}

QString Text(const char* field, size_t bytes)
{
    return QString::fromLatin1(GetTextField(field, bytes));
}

QString Bsd(const Drive& d) { return Text(d.BsdName, sizeof d.BsdName); }
QString FileSystem(const Drive& d) { return Text(d.FileSystemName, sizeof d.FileSystemName); }
QString Display(const Drive& d) { return Utf16(d.DisplayName, sizeof d.DisplayName, d.dwNameBytes); }
QString Name(const Drive& d) { return Utf16(d.VolumeName, sizeof d.VolumeName, d.dwNameBytes); }
QString Path(const Drive& d) { return Utf16(d.DevicePath, sizeof d.DevicePath, d.dwDevicePathBytes); }
QString Mount(const Drive& d) { return Utf16(d.MountPoint, sizeof d.MountPoint, d.dwMountPointBytes); }

// Drive-list records built by hand; the list is freed when the test ends.
class DriveListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FreeDriveList();
        FreeAPFSDriveList();
        FreeEFSDriveList();
    }
    void TearDown() override
    {
        FreeDriveList();
        FreeAPFSDriveList();
        FreeEFSDriveList();
        FreeMbrVolumeList();
    }

    Drive* AddDisk(const QString& bsd, quint32 kind = 1)
    {
        Drive* d = new Drive();
        d->dwDevicePathBytes = SetUtf16Field(d->DevicePath, sizeof d->DevicePath, "/dev/r" + bsd);
        d->dwKind = kind;
        d->dwSectorSize = 512;
        d->dwId = dwGlobalId++;
        SetTextField(d->SerialNumber, sizeof d->SerialNumber, 127, "SER-" + bsd.toLatin1());
        AppendToDriveList(d);
        pDriveListEnd = d;
        return d;
    }

    Drive* AddVolume(const QString& devicePath, quint8 scheme, quint64 start)
    {
        Drive* d = new Drive();
        d->dwDevicePathBytes = SetUtf16Field(d->DevicePath, sizeof d->DevicePath, devicePath);
        d->bScheme = scheme;
        d->llStartSector = start;
        d->dwParentId = 1;
        d->dwSectorSize = 512;
        d->dwId = dwGlobalId++;
        AppendToDriveList(d);
        return d;
    }

    QMutexLocker<QMutex> lock{&DriveListLock()};
    TempDir tools;
    ToolsDirOverride over{tools.path()};
};

const char kStatusEnabled[] = "System Integrity Protection status: enabled.\n";

} // namespace

TEST(SystemProbes, IntegrityStatus)
{
    struct Case { const char* csrutil; bool protectedState; };
    const Case cases[] = {
        {kStatusEnabled, true},
        {"System Integrity Protection status: disabled.\n", false},
        {"System Integrity Protection status: enabled (Custom Configuration).\n\nConfiguration:\n"
         "\tApple Internal: disabled\n\tFilesystem Protections: disabled\n\tDebugging Restrictions: enabled\n", false},
        {"System Integrity Protection status: enabled (Custom Configuration).\n\tFilesystem Protections: enabled\n", true},
        {"\tFilesystem Protections: disabled\n", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseIntegrityStatus(Lines(c.csrutil)), c.protectedState) << c.csrutil;

    for (const char* v : {"10.13", "10.13.6", "10.14.6"})
        EXPECT_TRUE(IsProtectedRelease(v)) << v;
    for (const char* v : {"10.12.6", "10.15.7", "12", ""})
        EXPECT_FALSE(IsProtectedRelease(v)) << v;
}

TEST(SystemProbes, ProtectionAsksCsrutilOnlyOnTheReleasesItApplies)
{
    struct Case { const char* version; const char* csrutil; bool protectedState; bool asked; };
    const Case cases[] = {
        {"10.12.6", kStatusEnabled, false, false},
        {"10.13.6", kStatusEnabled, true, true},
        {"10.14", "System Integrity Protection status: enabled.\nFilesystem Protections: disabled\n", false, true},
        {"10.15.7", kStatusEnabled, false, false},
        {"", kStatusEnabled, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        TempDir tools;
        ToolsDirOverride over(tools.path());
        WriteFakeTool(tools.path(), "sw_vers", QByteArray("ProductName:\tMac OS X\nProductVersion:\t") + c.version + "\n");
        WriteFakeToolByArgs(tools.path(), "csrutil", {{"status", c.csrutil}});
        EXPECT_EQ(SystemIsProtected(), c.protectedState);
        EXPECT_EQ(!FakeToolCalls(tools.path(), "csrutil").isEmpty(), c.asked);
    }
}

TEST(SystemProbes, VolumeInfo)
{
    struct Case {
        const char* info;
        const char* name; const char* mountPoint; qint64 size; int kind;
        bool noFs, system, root, mounted, external;
    };
    const Case cases[] = {
        {"   Volume Name:              Macintosh HD\n   Mounted:                  Yes\n"
         "   Mount Point:              /\n   Partition Type:           Apple_HFS\n"
         "   File System Personality:  Journaled HFS+\n   Protocol:                 SATA\n"
         "   Total Size:               499.4 GB (499418034176 Bytes) (exactly 975425848 512-Byte-Units)\n"
         "   Ejectable:                Yes\n",   // after the size line: not read
         "Macintosh HD", "/", 499418034176, VolumeInfoFacts::HfsPlus, false, false, true, true, false},
        {"   Volume Name:              \n   Mounted:                  No\n   Partition Type:           Apple_Boot\n",
         "", "", 0, VolumeInfoFacts::None, true, false, false, false, false},
        {"   Volume Name:              EFI\n   Partition Type:           EFI\n"
         "   File System Personality:  MS-DOS FAT32\n   Ejectable:                No\n",
         "EFI", "", 0, VolumeInfoFacts::Fat, false, true, false, true, false},
        {"   Volume Name:              VM\n   Mount Point:              /private/var/vm\n"
         "   File System Personality:  APFS\n   Volume Total Space:       2.1 GB (2147483648 Bytes) (exactly 4194304 512-Byte-Units)\n",
         "VM", "/private/var/vm", 2147483648, VolumeInfoFacts::Apfs, false, true, false, true, false},
        {"   Volume Name:              Not applicable (no file system)\n   Mounted:                  Not applicable (no file system)\n"
         "   Partition Type:           Apple_CoreStorage\n   Total Size:               0 B (0 Bytes) (exactly 0 512-Byte-Units)\n",
         "Not applicable (no file system)", "", 0, VolumeInfoFacts::None, false, true, false, true, false},
        {"   Volume Name:              Stick\n   File System Personality:  ExFAT\n   Protocol:                 USB\n"
         "   Ejectable:                No\n   Total Size:               1.0 GB (abc Bytes)\n",
         "Stick", "", 0, VolumeInfoFacts::Exfat, false, true, false, true, false},
        {"   Volume Name:              Win  Data\n   File System Personality:  NTFS\n   Ejectable:                Yes\n"
         "   Total Size:               1.0 GB\n   Total Size:               2 KB (-2048 Bytes)\n",
         "WinData", "", 0, VolumeInfoFacts::Ntfs, false, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info);
        const VolumeInfoFacts f = ParseVolumeInfo(Lines(c.info));
        EXPECT_EQ(f.name, QLatin1String(c.name));
        EXPECT_EQ(f.mountPoint, QLatin1String(c.mountPoint));
        EXPECT_EQ(f.sizeBytes, c.size);
        EXPECT_EQ(f.kind, c.kind);
        EXPECT_EQ(f.noFileSystem, c.noFs);
        EXPECT_EQ(f.system, c.system);
        EXPECT_EQ(f.root, c.root);
        EXPECT_EQ(f.mounted, c.mounted);
        EXPECT_EQ(f.external, c.external);
    }
}

TEST(SystemProbes, GptPartitionNumberAndIdentifier)
{
    const QStringList gpt = Lines(
        "      start       size  index  contents\n"
        "          0          1         PMBR\n"
        "          1          1         Pri GPT header\n"
        "          2         32         Pri GPT table\n"
        "         34          6         \n"
        "         40     409600      1  GPT part - C12A7328-F81F-11D2-BA4B-00A0C93EC93B\n"
        "     409640  975753592      2  GPT part - 48465300-0000-11AA-AA11-00306543ECAC\n"
        "  976163232    1269536      3  GPT part - 426F6F74-0000-11AA-AA11-00306543ECAC\n"
        "  977432768        999         MBR part 12\n"
        "  977432775         32         Sec GPT table\n");
    struct Case { qint64 start; int number; };
    const Case cases[] = {
        {40, 1}, {409640, 2}, {976163232, 3},
        {34, 1},              // a gap's start: the partition on the next line
        {0, 0}, {977432768, 0}, {12345, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindGptPartitionNumber(gpt, c.start), c.number) << c.start;

    const QStringList list = Lines(
        "/dev/disk1 (internal, physical):\n"
        "   #:                       TYPE NAME                    SIZE       IDENTIFIER\n"
        "   0:      GUID_partition_scheme                        *500.1 GB   disk1\n"
        "   2:                  Apple_HFS Other                   1.0 GB     disk10s2\n"
        "   1:                        EFI EFI                     209.7 MB   disk1s1\n"
        "   2:                  Apple_HFS Macintosh HD            499.4 GB   disk1s2\n");
    EXPECT_EQ(FindSliceIdentifier(list, "disk1", 2), "disk1s2") << "disk10s2 belongs to another disk";
    EXPECT_EQ(FindSliceIdentifier(list, "disk1", 1), "disk1s1");
    EXPECT_EQ(FindSliceIdentifier(list, "disk1", 3), "");
    EXPECT_EQ(FindSliceIdentifier(list, "disk1", 0), "");
}

TEST(SystemProbes, SliceIdentifiersOfTheStartupDisk)
{
    const QStringList list = Lines(
        "/dev/disk0 (internal):\n"
        "   0:      GUID_partition_scheme                         500.3 GB   disk0\n"
        "   1:                        EFI EFI                     314.6 MB   disk0s1\n"
        "   2:                 Apple_APFS Container disk1         500.0 GB   disk0s2\n"
        "/dev/disk1 (synthesized):\n"
        "                                 Physical Store disk0s2\n"
        "   3:                 Apple_Boot Recovery HD             650.0 MB   disk0s3\n"
        "   1:               Windows_NTFS Data                    1.0 GB     disk10s1\n"
        "   4:                 Apple_HFS  Odd                     1.0 GB     disk0s4x\n");
    EXPECT_EQ(ParseSliceIdentifiers(list, "disk0"), (QStringList{"disk0s1", "disk0s2", "disk0s3"}));
    EXPECT_TRUE(ParseSliceIdentifiers(list, "disk2").isEmpty());
}

// macOS 10.13 with protection on and the root volume on an APFS container
// (disk1) whose booter partition is disk0s3: disk0 is listed through the
// system tools, and its APFS volume is the protected start-up volume.
TEST_F(DriveListTest, ProtectedStartupDiskIsListedThroughTheSystemTools)
{
    Drive* disk0 = AddDisk("disk0");
    Drive* disk1 = AddDisk("disk1", 2);
    WriteFakeTool(tools.path(), "sw_vers", "ProductVersion:\t10.13.6\n");
    WriteFakeToolByArgs(tools.path(), "csrutil", {{"status", kStatusEnabled}});
    WriteFakeToolByArgs(tools.path(), "diskutil", {
        {"info /", "   Device Identifier:        disk1s1\n   Part of Whole:            disk1\n"
                   "   Booter Disk:              disk0s3\n"},
        {"list", "/dev/disk0 (internal):\n"
                 "   1:                        EFI EFI                     209.7 MB   disk0s1\n"
                 "   2:                 Apple_APFS Container disk1         499.9 GB   disk0s2\n"
                 "   3:                 Apple_Boot Recovery HD             650.0 MB   disk0s3\n"
                 "   1:                  Apple_HFS Elsewhere               1.0 GB     disk10s1\n"},
        {"info disk0s1", "   Volume Name:              EFI\n   Mounted:                  No\n"
                         "   Partition Type:           EFI\n   File System Personality:  MS-DOS FAT32\n"
                         "   Total Size:               209.7 MB (209715200 Bytes) (exactly 409600 512-Byte-Units)\n"},
        {"info disk0s2", "   Volume Name:              Not applicable (no file system)\n"
                         "   Partition Type:           Apple_APFS\n"
                         "   Total Size:               499.9 GB (499898105856 Bytes) (exactly 976363488 512-Byte-Units)\n"},
        {"info disk0s3", "   Mounted:                  No\n   Partition Type:           Apple_Boot\n"
                         "   Protocol:                 USB\n"
                         "   Total Size:               650.0 MB (650002432 Bytes) (exactly 1269536 512-Byte-Units)\n"},
        {"info disk1s1", "   Volume Name:              Macintosh HD\n   Mount Point:              /\n"
                         "   File System Personality:  APFS\n"
                         "   Volume Total Space:       499.9 GB (499898105856 Bytes) (exactly 976363488 512-Byte-Units)\n"},
    });
    BuildAPFSDriveList(
        "+-- Container disk1 AAAA\n    APFS Container Reference:     disk1\n"
        "    |   APFS Physical Store Disk:   disk0s2\n"
        "    +-> Volume disk1s1 BBBB\n        APFS Volume Disk (Role):   disk1s1 (No specific role)\n"
        "+-- Container disk11 CCCC\n    APFS Container Reference:     disk11\n"
        "    |   APFS Physical Store Disk:   disk10s2\n"
        "    +-> Volume disk11s1 DDDD\n        APFS Volume Disk (Role):   disk11s1 (No specific role)\n");

    GetVol vol;
    int finished = 0;
    QObject::connect(&vol, &GetVol::OnLoadingFinish, [&] { ++finished; });
    vol.GetMainDriveVolumes();
    EXPECT_EQ(finished, 1);

    QList<const Drive*> records;
    for (const Drive* d = pDriveListStart; d; d = d->pNext)
        records << d;
    ASSERT_EQ(records.size(), 6) << "disk10's APFS volume must not join disk1";
    for (int i = 0; i < records.size(); ++i)
        EXPECT_EQ(records[i]->dwId, quint32(i + 1));

    struct Want {
        const char* bsd; const char* path; const char* name; const char* fs; quint8 fsCode;
        quint64 sectors; quint8 hidden, system, mounted, startup, external, apfs;
    };
    const Want want[] = {
        {"/dev/rdisk0s1", "/dev/rdisk0s1", "EFI", "FAT", 2, 409600, 0, 1, 0, 0, 0, 0},
        // No personality line: no file system is named for them, and they get
        // the code of an untagged volume.
        {"/dev/rdisk0s2", "/dev/rdisk0s2", "Not applicable (no file system)", "", 7, 976363488, 1, 0, 1, 0, 0, 0},
        {"/dev/rdisk0s3", "/dev/rdisk0s3", "Untitled Volume", "", 7, 1269536, 1, 0, 0, 0, 1, 0},
        {"/dev/rdisk1s1", "/dev/rdisk0s2", "Macintosh HD", "APFS", 6, 976363488, 0, 0, 0, 1, 0, 1},
    };
    for (int i = 0; i < 4; ++i) {
        const Drive& v = *records[i + 2];
        const Want& w = want[i];
        SCOPED_TRACE(w.bsd);
        EXPECT_EQ(Bsd(v), w.bsd);
        EXPECT_EQ(Path(v), w.path);
        EXPECT_EQ(Name(v), w.name);
        EXPECT_EQ(Display(v), w.name);
        EXPECT_EQ(FileSystem(v), w.fs);
        EXPECT_EQ(v.bFileSystem, w.fsCode);
        EXPECT_EQ(v.llSectorCount, w.sectors);
        EXPECT_EQ(v.llStartSector, 0u);
        EXPECT_EQ(v.dwSectorSize, 512u);
        EXPECT_EQ(v.bHidden, w.hidden);
        EXPECT_EQ(v.bFreeOrSystem, w.system);
        EXPECT_EQ(v.bStartupVolume, w.startup);
        EXPECT_EQ(v.bExternal, w.external);
        EXPECT_EQ(v.bApfs, w.apfs);
        EXPECT_EQ(v.bSipProtected, 1);
        EXPECT_EQ(v.dwParentId, disk0->dwId);
        EXPECT_EQ(v.dwVolumeIndex, quint32(i + 1));
        EXPECT_EQ(Text(v.SerialNumber, sizeof v.SerialNumber), "SER-disk0");
        if (!w.apfs) {
            EXPECT_EQ(v.bMounted, w.mounted);
        }
    }
    EXPECT_EQ(Mount(*records[5]), "") << "APFS records carry no mount point";
    EXPECT_EQ(Text(records[5]->ApfsStoreDisk, sizeof records[5]->ApfsStoreDisk), "disk0");
    EXPECT_EQ(disk0->bSipProtected, 1);
    EXPECT_EQ(disk0->bApfs, 1);
    EXPECT_EQ(disk1->bApfs, 0);
    EXPECT_EQ(disk1->bSipProtected, 0);
    EXPECT_FALSE(FakeToolCalls(tools.path(), "diskutil").contains("info disk11s1"));
}

// Identifiers of partition-map volumes: GPT through gpt and diskutil list,
// APM through pdisk, MBR through fdisk, then mount point and state.
TEST_F(DriveListTest, ExactVolumeNamesComeFromTheDiskTools)
{
    AddDisk("disk2");
    Drive* gptBoot = AddVolume("/dev/rdisk2", 2, 40);
    Drive* gptData = AddVolume("/dev/rdisk2", 2, 409640);
    SetTextField(gptData->FileSystemName, sizeof gptData->FileSystemName, 15, "FAT32");
    Drive* freeSpace = AddVolume("/dev/rdisk2", 2, 976163232);
    freeSpace->bFreeOrSystem = 1;
    SetTextField(freeSpace->BsdName, sizeof freeSpace->BsdName, 23, "untouched");
    Drive* mbrRoot = AddVolume("/dev/rdisk3", 3, 2048);
    Drive* mbrLost = AddVolume("/dev/rdisk3", 3, 63);
    Drive* apm = AddVolume("/dev/rdisk4", 1, 64);

    WriteFakeTool(tools.path(), "gpt",
                  "      start       size  index  contents\n"
                  "         40     409600      1  GPT part - 48465300-0000-11AA-AA11-00306543ECAC\n"
                  "     409640  975753592      2  GPT part - EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n");
    WriteFakeTool(tools.path(), "fdisk",
                  "Disk: /dev/rdisk3\tgeometry: 1024/255/63 [16450560 sectors]\nSignature: 0xAA55\n"
                  "         Starting       Ending\n #: id  cyl  hd sec -  cyl  hd sec [     start -       size]\n"
                  "------------------------------------------------------------------------\n"
                  " 1: 0C 1023 254  63 - 1023 254  63 [      2048 -     204800] Win95 FAT32L\n");
    WriteFakeTool(tools.path(), "pdisk",
                  "/dev/rdisk4\tmap block size=512\n"
                  "   1: Apple_partition_map Apple                      63 @ 1\n"
                  "   2:           Apple_HFS Old                      1000 @ 64\n");
    WriteFakeToolByArgs(tools.path(), "diskutil", {
        {"list disk2", "   1:                  Apple_HFS Boot                    209.7 MB   disk2s1\n"
                       "   2:       Microsoft Basic Data Data                    499.9 GB   disk2s2\n"},
        {"info disk2s1", "   Mounted:                  Yes\n   Mount Point:              /Volumes/Boot\n"
                         "   Partition Type:           Apple_Boot\n   File System:              Journaled HFS+\n"},
        // disk2s2 fails: an unknown answer hides nothing
        {"info disk3s1", "   Mounted:                  Yes\n   Mount Point:              /\n"
                         "   File System:              MS-DOS FAT32\n"},
        {"info disk4s2", "   Mounted:                  No\n   Partition Type:           Apple_HFS\n"},
    });

    GetVol vol;
    vol.GetExactVolumeName();

    struct Want { const Drive* d; const char* bsd; const char* mount; const char* fs; quint8 hidden, mounted, startup; };
    const Want want[] = {
        {gptBoot, "disk2s1", "/Volumes/Boot", "HFS+", 1, 1, 0},
        {gptData, "disk2s2", "", "FAT32", 0, 1, 0},
        {mbrRoot, "disk3s1", "/", "MS-DOS FAT32", 0, 1, 1},
        {mbrLost, "", "", "", 0, 1, 0},
        {apm, "disk4s2", "", "", 0, 0, 0},
    };
    for (const Want& w : want) {
        SCOPED_TRACE(w.bsd);
        EXPECT_EQ(Bsd(*w.d), w.bsd);
        EXPECT_EQ(Mount(*w.d), w.mount);
        EXPECT_EQ(FileSystem(*w.d), w.fs);
        EXPECT_EQ(w.d->bHidden, w.hidden);
        EXPECT_EQ(w.d->bMounted, w.mounted);
        EXPECT_EQ(w.d->bStartupVolume, w.startup);
    }
    EXPECT_EQ(Bsd(*freeSpace), "untouched");
    EXPECT_EQ(freeSpace->bMounted, 0);
}

TEST_F(DriveListTest, VolumeNamesReplaceDisplayNamesByIdentifier)
{
    AddDisk("disk2");
    Drive* named = AddVolume("/dev/rdisk2", 2, 40);
    Drive* unnamed = AddVolume("/dev/rdisk2", 2, 500);
    Drive* atZero = AddVolume("/dev/rdisk2", 2, 0);
    Drive* apfs = AddVolume("/dev/rdisk2", 2, 900);
    apfs->bApfs = 1;
    for (Drive* d : {named, unnamed, atZero, apfs})
        d->dwNameBytes = SetUtf16Field(d->DisplayName, sizeof d->DisplayName, "Walked");
    SetTextField(named->BsdName, sizeof named->BsdName, 23, "disk2s1");
    SetTextField(unnamed->BsdName, sizeof unnamed->BsdName, 23, "disk2s2");
    SetTextField(atZero->BsdName, sizeof atZero->BsdName, 23, "disk2s1");
    SetTextField(apfs->BsdName, sizeof apfs->BsdName, 23, "disk2s1");

    FreeList(pVolumeNameStart, pVolumeNameEnd, &VolumeNameEntry::pNext);
    for (const auto& [bsd, name] : {std::pair<const char*, const char*>{"disk2s1", "Photos"}, {"disk2s2", ""}}) {
        auto* e = new VolumeNameEntry();
        SetTextField(e->BsdName, sizeof e->BsdName, 23, bsd);
        e->dwNameBytes = SetUtf16Field(e->VolumeName, sizeof e->VolumeName, name);
        AppendToList(pVolumeNameStart, pVolumeNameEnd, e, &VolumeNameEntry::pNext);
    }
    UpdateVolumeNames();
    FreeList(pVolumeNameStart, pVolumeNameEnd, &VolumeNameEntry::pNext);

    EXPECT_EQ(Display(*named), "Photos");
    EXPECT_EQ(Display(*unnamed), "Walked") << "an empty system name keeps the walk's name";
    EXPECT_EQ(Display(*atZero), "Walked");
    EXPECT_EQ(Display(*apfs), "Walked");
}

TEST(SystemProbes, VolumeNameListLeavesOutWholeDisksWithShortNames)
{
    QMutexLocker lock(&DriveListLock());
    EXPECT_EQ(GetVolumeNameList(), 0);
    for (const VolumeNameEntry* e = pVolumeNameStart; e; e = e->pNext)
        EXPECT_GE(GetTextField(e->BsdName, sizeof e->BsdName).size(), 6) << e->BsdName;
    FreeList(pVolumeNameStart, pVolumeNameEnd, &VolumeNameEntry::pNext);
}

TEST_F(DriveListTest, CoreStorageRecordsBecomeTheirLogicalVolumes)
{
    AddDisk("disk0");
    Drive* unlocked = AddVolume("/dev/rdisk0", 2, 409640);
    SetTextField(unlocked->BsdName, sizeof unlocked->BsdName, 23, "disk0s2");
    SetTextField(unlocked->FileSystemName, sizeof unlocked->FileSystemName, 15, "HFS+");
    Drive* locked = AddVolume("/dev/rdisk0", 2, 900000);
    SetTextField(locked->BsdName, sizeof locked->BsdName, 23, "disk0s4");
    Drive* unnamed = AddVolume("/dev/rdisk0", 2, 5);
    Drive* other = AddVolume("/dev/rdisk0", 2, 7);
    SetTextField(other->BsdName, sizeof other->BsdName, 23, "disk0s22");

    auto node = [](const char* lvId, const char* physical, const char* logical, quint64 bytes, const char* name) {
        auto* n = new EFS_DRIVE();
        SetTextField(n->LogicalVolumeId, sizeof n->LogicalVolumeId, 63, lvId);
        SetTextField(n->PhysicalDisk, sizeof n->PhysicalDisk, 23, physical);
        SetTextField(n->LogicalDisk, sizeof n->LogicalDisk, 23, logical);
        n->llLogicalBytes = bytes;
        n->dwLvNameBytes = SetUtf16Field(n->LvName, sizeof n->LvName, name);
        AppendToList(pEFS_DRIVEStart, pEFS_DRIVEEnd, n, &EFS_DRIVE::pNext);
    };
    node("AAAA-1111", "disk0s2", "disk5", 1048576, "Secure");
    node("BBBB-2222", "disk0s4", "", 0, "Vault");
    node("CCCC-3333", "", "disk6", 4096, "Nameless");
    WriteFakeToolByArgs(tools.path(), "diskutil", {{"info disk5", "   Mount Point:              /\n"}});

    GetVol vol;
    int finished = 0;
    QObject::connect(&vol, &GetVol::OnLoadingFinish, [&] { ++finished; });
    vol.ApplyCoreStorageVolumes();
    EXPECT_EQ(finished, 1);

    EXPECT_EQ(Bsd(*unlocked), "disk5");
    EXPECT_EQ(Path(*unlocked), "/dev/rdisk5");
    EXPECT_EQ(Utf16(unlocked->PhysicalDevicePath, sizeof unlocked->PhysicalDevicePath, 22), "/dev/rdisk0");
    EXPECT_EQ(Display(*unlocked), "Secure");
    EXPECT_EQ(unlocked->llSectorCount, 2048u);
    EXPECT_EQ(unlocked->llStartSector, 0u);
    EXPECT_EQ(unlocked->bStartupVolume, 1);
    EXPECT_EQ(unlocked->bCoreStorage, 1);
    EXPECT_EQ(unlocked->bCoreStorageUnlocked, 1);
    EXPECT_EQ(FileSystem(*unlocked), "Encrypted HFS+");
    EXPECT_EQ(Text(reinterpret_cast<const char*>(unlocked->CoreStorageInfo), 64), "AAAA-1111");

    EXPECT_EQ(Path(*locked), "/dev/rdisk0") << "a locked volume keeps its physical path";
    EXPECT_EQ(Display(*locked), "Vault");
    EXPECT_EQ(locked->bCoreStorage, 1);
    EXPECT_EQ(locked->bCoreStorageUnlocked, 0);

    for (const Drive* d : {unnamed, other}) {
        EXPECT_EQ(d->bCoreStorage, 0) << "no exact identifier match";
        EXPECT_EQ(Path(*d), "/dev/rdisk0");
    }
}
