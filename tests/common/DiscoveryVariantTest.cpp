// The one disk discovery as each program runs it: the recovery program's
// answers stay as they were, the repair program's differ where listed.
#include "PartitionTestSupport.h"
#include "../platform/FakeSysfs.h"
#include "common/DriveList.h"
#include "common/GetDisk.h"

#include <QMutexLocker>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Four disks: a 2 TB one, a fixed one that the system reports on USB, an iPod
// and the disk that holds an APFS container, which is disk3.
class VariantMachine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sys.Disk("sda", "3907029168", "pci0000:00/ata1/host0/target0", "0", "Big Disk");
        sys.Disk("sdb", "8192", "pci0000:00/ata2/host1/target1", "0", "Bridge Disk");
        sys.Disk("sdc", "8192", "pci0000:00/ata3/host2/target2", "1", "Apple iPod");
        sys.Disk("sdd", "8192", "pci0000:00/ata4/host3/target3", "0", "Container Disk");
        WriteFakeToolByArgs(tools.path(), "diskutil", {
            {"apfs list", "+-- Container disk3 X\n    APFS Container Reference: disk3\n"
                          "    APFS Physical Store Disk: disk0s2\n    APFS Volume Disk (Role): disk3s1 (System)\n"},
            {"cs list", "No CoreStorage logical volume groups found\n"},
            {"info /dev/disk1", "   Ejectable:                 No\n   Protocol:                  USB\n"},
        });
        WriteFakeTool(tools.path(), "ioreg", "");
    }
    void TearDown() override { FreeDriveList(); }

    const Drive* Disk(const QString& path) const
    {
        for (const Drive* d = pDriveListStart; d; d = d->pNext)
            if (GetUtf16Field(d->DevicePath, sizeof d->DevicePath, d->dwDevicePathBytes) == path)
                return d;
        return nullptr;
    }

    FakeSysfs sys;
    TempDir tools;
    ToolsDirOverride toolsDir{tools.path()};
};

std::string SizeText(const Drive* d)
{
    return d ? GetTextField(d->SizeText, sizeof d->SizeText).toStdString() : "not listed";
}
std::string External(const Drive* d) { return d ? std::to_string(d->bExternal) : "not listed"; }
std::string Special(const Drive* d) { return d ? std::to_string(d->bSpecialMedia) : "not listed"; }
std::string Listed(const Drive* d) { return d ? "listed" : "not listed"; }

TEST_F(VariantMachine, EachProgramSeesTheDisksItsOwnWay)
{
    struct Row {
        const char* difference;
        const char* disk;
        std::function<std::string(const Drive*)> fact;
        const char* recovery;
        const char* repair;
    };
    const Row rows[] = {
        {"size texts up to TB", "/dev/rdisk0", SizeText, "1.81 TB", "1863.01 GB"},
        {"`diskutil info` makes a fixed disk external", "/dev/rdisk1", External, "1", "0"},
        {"a removable disk is external in both", "/dev/rdisk2", External, "1", "1"},
        {"iPod media are marked", "/dev/rdisk2", Special, "1", "0"},
        {"the APFS container disk is left out", "/dev/rdisk3", Listed, "not listed", "listed"},
    };
    const struct { const char* name; DiscoveryVariant variant; } programs[] = {
        {"recovery", kRecoveryDiscovery}, {"repair", kRepairDiscovery}};
    for (const auto& program : programs) {
        QMutexLocker lock(&DriveListLock());
        GetDisk(program.variant);
        for (const Row& row : rows) {
            const std::string want = &program == &programs[0] ? row.recovery : row.repair;
            EXPECT_EQ(row.fact(Disk(row.disk)), want) << program.name << ": " << row.difference;
        }
    }
    // Only the recovery program asks the system about whole disks.
    const QStringList calls = FakeToolCalls(tools.path(), "diskutil").filter("info");
    EXPECT_EQ(calls, (QStringList{"info /dev/disk0", "info /dev/disk1"}));
}

} // namespace
