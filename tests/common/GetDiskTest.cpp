#include "common/Drive.h"
#include "common/DriveList.h"
#include "common/GetDisk.h"
#include "../platform/FakeSysfs.h"

#include <QFile>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace {

std::string Text(const char* field, size_t bytes)
{
    return GetTextField(field, bytes).toStdString();
}

TEST(SideLists, ApfsListingGivesOneNodePerVolume)
{
    BuildAPFSDriveList(R"(APFS Containers (2 found)
|
+-- Container disk1 5A0A3E9C-7B0B-4B57-9F6A-1A2B3C4D5E6F
|   ====================================================
|   APFS Container Reference:     disk1
|   Size (Capacity Ceiling):      499963174912 B (500.0 GB)
|   |
|   +-< Physical Store disk0s2 1E2F3A4B-0000-11AA-AA11-00306543ECAC
|   |   -----------------------------------------------------------
|   |   APFS Physical Store Disk:   disk0s2
|   |   Size:                       499963174912 B (500.0 GB)
|   |
|   +-> Volume disk1s1 8C1E5D0B-1111-2222-3333-444455556666
|   |   ---------------------------------------------------
|   |   APFS Volume Disk (Role):   disk1s1 (No specific role)
|   |   Name:                      Macintosh HD (Case-insensitive)
|   |
|   +-> Volume disk1s2 9D2F6E1C-1111-2222-3333-444455556666
|       APFS Volume Disk (Role):   disk1s2 (Preboot)
|
+-- Container disk3 00000000-0000-0000-0000-000000000000
    APFS Container Reference:     disk3
    APFS Physical Store Disk:     disk12s20
    APFS Volume Disk (Role):   disk3s1
)");
    std::vector<std::string> got;
    for (APFS_DRIVE* n = pAPFS_DRIVEStart; n; n = n->pNext)
        got.push_back(Text(n->ContainerDisk, 24) + "/" + Text(n->StoreWholeDisk, 24) + "/"
                      + Text(n->StoreDisk, 24) + "/" + Text(n->VolumeDisk, 24));
    EXPECT_EQ(got, (std::vector<std::string>{"disk1/disk0/disk0s2/disk1s1", "disk1/disk0/disk0s2/disk1s2",
                                             "disk3/disk12/disk12s20/disk3s1"}));
    BuildAPFSDriveList("No APFS Containers found\n");
    EXPECT_EQ(pAPFS_DRIVEStart, nullptr);
}

TEST(SideLists, CoreStorageListingKeepsUnlockedAndLockedVolumes)
{
    const QByteArray group = R"(+-- Logical Volume Group 5A8C0000-AAAA-BBBB-CCCC-DDDDEEEEFFFF
    =========================================================
    Name:         Macintosh HD
    Status:       Online
    |
    +-< Physical Volume 3B9E0000-AAAA-BBBB-CCCC-DDDDEEEEFFFF
    |   ----------------------------------------------------
    |   Index:    0
    |   Disk:     %1
    |   Status:   Online
    |
    +-> Logical Volume Family 7F200000-AAAA-BBBB-CCCC-DDDDEEEEFFFF
        ----------------------------------------------------------
        Encryption Type:         %2
        Encryption Status:       Unlocked
        Conversion Status:       Complete
        High Level Queries:      Fully Secure
        |                        Passphrase Required
        |                        Accepts New Users
        |
        +-> Logical Volume 9C300000-AAAA-BBBB-CCCC-DDDDEEEEFFFF
            ---------------------------------------------------
            Disk:                  %3
            Status:                Online
            Revertible:            No
            LV Name:               %4
            Volume Name:           %4
            Content Hint:          Apple_HFS
|
)";
    const QByteArray listing = "CoreStorage logical volume groups (2 found)\n|\n"
        + QString::fromLatin1(group).arg("disk0s2", "AES-XTS", "disk2", "Macintosh HD").toLatin1()
        + QString::fromLatin1(group).arg("disk3s2", "None", "None", "Locked Data").toLatin1();
    BuildEFSDriveList(listing);
    ASSERT_NE(pEFS_DRIVEStart, nullptr);
    const EFS_DRIVE* a = pEFS_DRIVEStart;
    EXPECT_EQ(Text(a->PhysicalDisk, 24), "disk0s2");
    EXPECT_EQ(Text(a->LogicalDisk, 24), "disk2");
    EXPECT_EQ(Text(a->LogicalVolumeId, 64), "9C300000-AAAA-BBBB-CCCC-DDDDEEEEFFFF");
    EXPECT_EQ(GetUtf16Field(a->LvName, sizeof a->LvName, a->dwLvNameBytes), "Macintosh HD");
    const EFS_DRIVE* b = a->pNext;
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Text(b->PhysicalDisk, 24), "disk3s2");
    EXPECT_EQ(Text(b->LogicalDisk, 24), "") << "a locked volume has no disk";
    EXPECT_EQ(GetUtf16Field(b->LvName, sizeof b->LvName, b->dwLvNameBytes), "Locked Data");
    EXPECT_EQ(b->pNext, nullptr);
}

TEST(SideLists, SerialNumbersPairWithModelsOnlyWhenEveryModelHasOne)
{
    const QByteArray both = R"(    | |   "Model" = "WDC WD5000"
    | |   "Serial Number" = "  WX11A "
    | |   "Model" = "WDC WD5000"
    | |   "Serial Number" = "WX22B"
)";
    BuildSerialNumberList(both);
    ASSERT_NE(pModelSerialStart, nullptr);
    EXPECT_EQ(Text(pModelSerialStart->Model, 128), "WDC WD5000");
    EXPECT_EQ(Text(pModelSerialStart->SerialNumber, 128), "WX11A");
    ASSERT_NE(pModelSerialStart->pNext, nullptr);
    EXPECT_EQ(Text(pModelSerialStart->pNext->SerialNumber, 128), "WX22B");

    BuildSerialNumberList(both + "    | |   \"Model\" = \"No Serial Disk\"\n");
    EXPECT_EQ(pModelSerialStart, nullptr);
}

// Twelve disks of a fake machine (disk0 to disk11) and fake system tools: disk10
// is an APFS container, two disks share a model, and disk11 reports no size.
class FakeMachineDisks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* const names[] = {"sda", "sdb", "sdc", "sdd", "sde", "sdf",
                                     "sdg", "sdh", "sdi", "sdj", "sdk", "sdl"};
        for (int i = 0; i < 12; ++i) {
            const QByteArray model = i == 1 || i == 2 ? "Twin Disk" : "Disk " + QByteArray::number(i);
            sys.Disk(names[i], i == 11 ? QByteArray() : QByteArray::number(2048 * (i + 1)),
                     QString("pci0000:00/ata%1/host%1/target%1").arg(i), "0", model);
        }
        Tool("diskutil", R"(case "$1 $2" in
"apfs list") printf '+-- Container disk10 X\n    APFS Container Reference: disk10\n    APFS Physical Store Disk: disk3s2\n    APFS Volume Disk (Role): disk10s1 (System)\n' ;;
"cs list") echo "No CoreStorage logical volume groups found" ;;
info*) echo "   Ejectable:                 No" ;;
esac)");
        Tool("ioreg", R"(printf '    | |   "Model" = "Twin Disk"\n    | |   "Serial Number" = "FIRST"\n    | |   "Model" = "Twin Disk"\n    | |   "Serial Number" = "SECOND"\n')");
        qputenv("SALVORA_TOOLS_DIR", tools.path().toUtf8());
    }
    void TearDown() override
    {
        qunsetenv("SALVORA_TOOLS_DIR");
        FreeDriveList();
    }

    void Tool(const QString& name, const QByteArray& body)
    {
        QFile f(tools.file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body + "\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    FakeSysfs sys;
    TempDir tools;
};

TEST_F(FakeMachineDisks, ListsEveryPhysicalDiskOnceByItsExactName)
{
    QMutexLocker lock(&DriveListLock());
    GetDisk();
    QStringList paths, serials;
    for (Drive* d = pDriveListStart; d; d = d->pNext) {
        paths << GetUtf16Field(d->DevicePath, sizeof d->DevicePath, d->dwDevicePathBytes);
        serials << QString::fromLatin1(GetTextField(d->SerialNumber, sizeof d->SerialNumber));
    }
    // disk10, the container, is left out; disk1 is not mistaken for it.
    EXPECT_EQ(paths.join(' ').toStdString(),
              "/dev/rdisk0 /dev/rdisk1 /dev/rdisk2 /dev/rdisk3 /dev/rdisk4 /dev/rdisk5 /dev/rdisk6 "
              "/dev/rdisk7 /dev/rdisk8 /dev/rdisk9");
    // The two disks of one model take the serial numbers in the listing's order.
    EXPECT_EQ(serials.mid(0, 4).join(',').toStdString(), ",FIRST,SECOND,");
    quint32 id = 1;
    for (Drive* d = pDriveListStart; d; d = d->pNext)
        EXPECT_EQ(d->dwId, id++);
    EXPECT_EQ(pDriveListEnd->dwId, 10u);
    // No dialog from the loader: the medium without a size is only reported.
    EXPECT_EQ(MediaWithoutSize(), QStringList{"Disk 11 Media"});
}

} // namespace
