// A whole device load over loop devices: an MBR disk (FAT32 + NTFS) and a GPT
// disk (exFAT + FAT16), formatted by the Debian tools with labels.
#include "TestSupport.h"
#include "common/DriveList.h"
#include "common/GetDisk.h"
#include "common/GetVol.h"
#include "platform/BlockDevices.h"

#include <QMutexLocker>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct WantVolume {
    int slice;
    quint64 start;
    const char* fileSystem;
    const char* label;
};

struct LoopDiskPlan {
    const char* image;
    const char* sfdisk;
    QList<QStringList> mkfs;   // program and arguments; the partition node is appended
    QList<WantVolume> volumes;
};

class VolumeListLoop : public ::testing::Test
{
protected:
    void Attach(const LoopDiskPlan& plan)
    {
        const QString image = dir.file(plan.image);
        const QString made = MakePartitionedImage(image, 64, plan.sfdisk);
        ASSERT_TRUE(made.isEmpty()) << made.toStdString();
        loops.push_back(std::make_unique<AttachedLoop>(image));
        ASSERT_TRUE(loops.back()->error().isEmpty()) << loops.back()->error().toStdString();
        for (int i = 0; i < plan.mkfs.size(); ++i) {
            bool ok = false;
            const QString part = loops.back()->node() + "p" + QString::number(i + 1);
            RunHost(plan.mkfs[i].first(), plan.mkfs[i].mid(1) << part, &ok);
            ASSERT_TRUE(ok) << plan.mkfs[i].first().toStdString() << " failed on " << part.toStdString()
                            << " (scripts/setup-deps.sh installs dosfstools, ntfs-3g and exfatprogs)";
        }
    }

    QString BsdNameOf(const QString& node) const
    {
        for (const BlockMedium& m : ListWholeMedia())
            if (m.node == node)
                return m.bsdName;
        return QString();
    }

    void TearDown() override
    {
        loops.clear();
        QMutexLocker lock(&DriveListLock());
        FreeDriveList();
    }

    LoopDeviceLock lock;
    TempDir dir;
    std::vector<std::unique_ptr<AttachedLoop>> loops;
};

QString Utf16(const unsigned char* field, size_t bytes, quint32 length)
{
    return GetUtf16Field(field, bytes, length);
}

} // namespace

TEST_F(VolumeListLoop, OneLoadListsDisksThenTheirVolumesWithTheirLabels)
{
    const QList<LoopDiskPlan> plans = {
        {"mbr.img", "label: dos\nstart=2048, size=81920, type=b\nstart=83968, type=7\n",
         {{"mkfs.fat", "-F", "32", "-s", "1", "-n", "FATVOL"}, {"mkntfs", "-Q", "-q", "-F", "-L", "NTFSVOL"}},
         {{1, 2048, "FAT32", "FATVOL"}, {2, 83968, "NTFS", "NTFSVOL"}}},
        {"gpt.img", "label: gpt\nstart=2048, size=40960, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n"
                    "start=43008, size=40960, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n",
         {{"mkfs.exfat", "-L", "EXVOL"}, {"mkfs.fat", "-F", "16", "-n", "FATSIXTEEN"}},
         {{1, 2048, "ExFAT", "EXVOL"}, {2, 43008, "FAT16", "FATSIXTEEN"}}},
    };
    for (const LoopDiskPlan& s : plans) {
        Attach(s);
        if (HasFatalFailure())
            return;
    }

    QMutexLocker listLock(&DriveListLock());
    GetDisk();
    GetVol vol;
    int finished = 0;
    QObject::connect(&vol, &GetVol::OnLoadingFinish, [&] { ++finished; });
    vol.GetMainDriveVolumes();
    EXPECT_EQ(finished, 1);

    // Disks first, then volumes grouped by disk in the disks' order; ids count from 1.
    QList<quint32> diskIds;
    QList<quint32> parentsInOrder;
    quint32 expectedId = 1;
    for (const Drive* d = pDriveListStart; d; d = d->pNext) {
        EXPECT_EQ(d->dwId, expectedId++);
        if (d->dwParentId == 0) {
            EXPECT_TRUE(parentsInOrder.isEmpty()) << "a whole disk after a volume";
            diskIds << d->dwId;
        } else if (parentsInOrder.isEmpty() || parentsInOrder.last() != d->dwParentId) {
            EXPECT_FALSE(parentsInOrder.contains(d->dwParentId)) << "volumes of one disk are not together";
            parentsInOrder << d->dwParentId;
        }
    }
    for (int i = 1; i < parentsInOrder.size(); ++i)
        EXPECT_LT(diskIds.indexOf(parentsInOrder[i - 1]), diskIds.indexOf(parentsInOrder[i]));

    for (size_t k = 0; k < loops.size(); ++k) {
        const QString bsd = BsdNameOf(loops[k]->node());
        ASSERT_FALSE(bsd.isEmpty()) << loops[k]->node().toStdString();
        SCOPED_TRACE(bsd.toStdString());
        const Drive* disk = nullptr;
        QList<const Drive*> volumes;
        for (const Drive* d = pDriveListStart; d; d = d->pNext) {
            if (d->dwParentId == 0 && Utf16(d->DevicePath, sizeof d->DevicePath, d->dwDevicePathBytes) == "/dev/r" + bsd)
                disk = d;
            else if (disk && d->dwParentId == disk->dwId)
                volumes << d;
        }
        ASSERT_NE(disk, nullptr);
        const LoopDiskPlan& plan = plans[int(k)];
        ASSERT_EQ(volumes.size(), plan.volumes.size());

        // Partition starts against The Sleuth Kit's reading of the same disk.
        const QString mmls = HostToolOutput("mmls", {loops[k]->node()});
        for (int i = 0; i < volumes.size(); ++i) {
            const Drive& v = *volumes[i];
            const WantVolume& w = plan.volumes[i];
            SCOPED_TRACE(w.label);
            EXPECT_EQ(v.llStartSector, w.start);
            EXPECT_TRUE(mmls.contains(QRegularExpression(QString("\\b%1\\b").arg(w.start, 10, 10, QChar('0')))));
            EXPECT_EQ(GetTextField(v.FileSystemName, sizeof v.FileSystemName).toStdString(), w.fileSystem);
            EXPECT_EQ(GetTextField(v.BsdName, sizeof v.BsdName).toStdString(),
                      (bsd + "s" + QString::number(w.slice)).toStdString());
            EXPECT_EQ(Utf16(v.DisplayName, sizeof v.DisplayName, v.dwNameBytes).toStdString(), w.label);
            EXPECT_EQ(v.bMounted, 0) << "the test never mounts its volumes";
            EXPECT_EQ(v.bHidden, 0);
            EXPECT_EQ(v.dwSectorSize, 512u);
        }
    }
}
