// An HFS+ volume that fills its disk (no partition map), on a loop device: the
// device load finds it with the whole device as its node, and a pass and the
// write-back repair it there, as The Sleuth Kit's listing shows.
#include "../../common/PartitionTestSupport.h"
#include "RebuildTestSupport.h"

#include "TestSupport.h"
#include "common/DriveList.h"
#include "common/RepairDeviceList.h"
#include "repair/engine/PermissionsThread.h"
#include "repair/engine/RebuildThread.h"
#include "repair/engine/TreeWriteBack.h"
#include "support/hfs/HfsToolImages.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The volume record of the whole disk `bsdName`, copied from the loaded list.
bool WholeDiskVolume(const QString& bsdName, Drive* out)
{
    QMutexLocker lock(&DriveListLock());
    for (const Drive* d = pDriveListStart; d; d = d->pNext) {
        if (d->dwParentId != 0 && QString::fromLatin1(GetTextField(d->BsdName, sizeof d->BsdName)) == bsdName) {
            *out = *d;
            out->pNext = nullptr;
            out->pLostData = nullptr;
            return true;
        }
    }
    return false;
}

} // namespace

TEST(WholeDiskRepair, AVolumeThatFillsItsDiskIsFoundAndRepaired)
{
    LoopDeviceLock loopLock;
    Damaged d;
    const QString image = d.dir.file(QStringLiteral("intact.img"));
    ASSERT_TRUE(MakeXorrisoHfsPlus(MakeXorrisoTree(d.dir), 2048, image));
    ASSERT_TRUE(d.Make(image, IstatRuns(image, 4), IstatRuns(image, 3)));
    AttachedLoop loop(d.target, false);
    ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();
    const QString bsdName = BsdNameOfNode(loop.node());
    ASSERT_FALSE(bsdName.isEmpty());
    const QString intactListing = Listing(d.intact);
    ASSERT_NE(Listing(loop.node()), intactListing) << "the damage did not show";

    LoadRepairDeviceList(d.dir.path());
    Drive drive;
    ASSERT_TRUE(WholeDiskVolume(bsdName, &drive)) << "the whole-disk volume was not listed";
    EXPECT_EQ(drive.llStartSector, 0u);
    EXPECT_EQ(GetTextField(drive.FileSystemName, sizeof drive.FileSystemName), QByteArray("HFS+"));
    {
        QMutexLocker lock(&DriveListLock());
        FreeDriveList();
    }

    RebuildThread pass;
    RunPass(pass, drive, d.work);
    ASSERT_TRUE(pass.CatalogBuild().ok) << pass.CatalogBuild().error.toStdString();
    ASSERT_TRUE(pass.ExtentsBuild().ok) << pass.ExtentsBuild().error.toStdString();
    PermissionsThread job;
    job.SetBackupFolder(d.backups);
    QSignalSpy finished(&job, &QThread::finished);
    ASSERT_TRUE(job.SetDestinationPathSettings(drive, 7, d.work));
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(240000)) << "the write-back did not end";
    job.wait();
    const WriteBackResult r = job.WriteBack();
    ASSERT_EQ(r.outcome, WriteBackOutcome::Written) << int(r.refusal);

    EXPECT_EQ(Listing(loop.node()), intactListing);
}
