#include "common/Drive.h"
#include "common/GetDisk.h"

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

} // namespace
