// An HFS+ volume that fills its disk (no partition map), on a loop device: the
// device load finds it with the whole device as its node, and a pass and the
// write-back repair it there, as The Sleuth Kit's listing shows.
#include "../../common/PartitionTestSupport.h"
#include "RebuildTestSupport.h"

#include "TestSupport.h"
#include "common/DriveList.h"
#include "common/RepairDeviceList.h"
#include "common/SourceIdentity.h"
#include "repair/engine/PermissionsThread.h"
#include "repair/engine/RebuildThread.h"
#include "repair/engine/TreeWriteBack.h"
#include "repair/engine/VolumeDetails.h"
#include "support/hfs/HfsToolImages.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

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

// A damaged xorriso volume that fills a loop device, and its record as the
// device load lists it.
void AttachListedVolume(Damaged& d, std::unique_ptr<AttachedLoop>* loop, QString* bsdName, Drive* drive)
{
    const QString image = d.dir.file(QStringLiteral("intact.img"));
    ASSERT_TRUE(MakeXorrisoHfsPlus(MakeXorrisoTree(d.dir), 2048, image));
    ASSERT_TRUE(d.Make(image, IstatRuns(image, 4), IstatRuns(image, 3)));
    *loop = std::make_unique<AttachedLoop>(d.target, false);
    ASSERT_TRUE((*loop)->error().isEmpty()) << (*loop)->error().toStdString();
    *bsdName = BsdNameOfNode((*loop)->node());
    ASSERT_FALSE(bsdName->isEmpty());
    LoadRepairDeviceList(d.dir.path());
    ASSERT_TRUE(WholeDiskVolume(*bsdName, drive)) << "the whole-disk volume was not listed";
    QMutexLocker lock(&DriveListLock());
    FreeDriveList();
}

// The write-back job over the pass's work files.
void WriteBack(const Damaged& d, const Drive& drive, WriteBackResult* r)
{
    PermissionsThread job;
    job.SetBackupFolder(d.backups);
    QSignalSpy finished(&job, &QThread::finished);
    ASSERT_TRUE(job.SetDestinationPathSettings(drive, 7, d.work));
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(240000)) << "the write-back did not end";
    job.wait();
    *r = job.WriteBack();
}

} // namespace

TEST(WholeDiskRepair, AVolumeThatFillsItsDiskIsFoundAndRepaired)
{
    LoopDeviceLock loopLock;
    Damaged d;
    std::unique_ptr<AttachedLoop> loop;
    QString bsdName;
    Drive drive;
    ASSERT_NO_FATAL_FAILURE(AttachListedVolume(d, &loop, &bsdName, &drive));
    const QString intactListing = Listing(d.intact);
    ASSERT_NE(Listing(loop->node()), intactListing) << "the damage did not show";
    EXPECT_EQ(drive.llStartSector, 0u);
    EXPECT_EQ(GetTextField(drive.FileSystemName, sizeof drive.FileSystemName), QByteArray("HFS+"));

    RebuildThread pass;
    RunPass(pass, drive, d.work);
    ASSERT_TRUE(pass.CatalogBuild().ok) << pass.CatalogBuild().error.toStdString();
    ASSERT_TRUE(pass.ExtentsBuild().ok) << pass.ExtentsBuild().error.toStdString();
    WriteBackResult r;
    ASSERT_NO_FATAL_FAILURE(WriteBack(d, drive, &r));
    ASSERT_EQ(r.outcome, WriteBackOutcome::Written) << int(r.refusal);

    EXPECT_EQ(Listing(loop->node()), intactListing);
}

// The volume chose for the repair leaves its device between the pass and the
// write-back: the write-back is refused and writes nothing; a pass started then
// reads nothing and says which disk it no longer found.
TEST(WholeDiskRepair, AVolumeThatLeftItsDeviceIsNeitherScannedNorWritten)
{
    LoopDeviceLock loopLock;
    Damaged d;
    std::unique_ptr<AttachedLoop> loop;
    QString bsdName;
    Drive drive;
    ASSERT_NO_FATAL_FAILURE(AttachListedVolume(d, &loop, &bsdName, &drive));
    StampSourceIdentity(&drive);
    ASSERT_TRUE(HasSourceIdentity(drive));
    const QString node = loop->node();

    RebuildThread pass;
    RunPass(pass, drive, d.work);
    ASSERT_TRUE(pass.ExtentsBuild().ok) << pass.ExtentsBuild().error.toStdString();
    loop.reset();
    // A detach waits for the last user of the device to close it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return BsdNameOfNode(node).isEmpty(); }, 10000)) << "the device stayed";
    const QByteArray before = ExistingFileContents(d.target);

    WriteBackResult r;
    ASSERT_NO_FATAL_FAILURE(WriteBack(d, drive, &r));
    EXPECT_EQ(r.outcome, WriteBackOutcome::Refused);
    EXPECT_EQ(r.refusal, WriteBackRefusal::DeviceChanged);
    EXPECT_TRUE(ExistingFileContents(d.target) == before) << "nothing was written";

    RebuildThread again;
    QSignalSpy refused(&again, &RebuildThread::VolumeNotAsChosen);
    RunPass(again, drive, d.work);
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused.first().first().toString(),
              "The disk of the volume you chose is no longer attached (nothing is at " + node + ").");
}

// The disk of the chosen volume detached and another of the same size
// attached at the same loop device: the write-back and a new pass are
// refused, say another disk is at that place, and write nothing to it.
TEST(WholeDiskRepair, AVolumeWhoseDiskWasSwappedIsNamedAsAnotherDisk)
{
    LoopDeviceLock loopLock;
    Damaged d;
    std::unique_ptr<AttachedLoop> loop;
    QString bsdName;
    Drive drive;
    ASSERT_NO_FATAL_FAILURE(AttachListedVolume(d, &loop, &bsdName, &drive));
    StampSourceIdentity(&drive);
    ASSERT_TRUE(HasSourceIdentity(drive));
    const QString node = loop->node();

    RebuildThread pass;
    RunPass(pass, drive, d.work);
    ASSERT_TRUE(pass.ExtentsBuild().ok) << pass.ExtentsBuild().error.toStdString();
    const QString other = d.dir.file(QStringLiteral("other.img"));
    ASSERT_TRUE(QFile::copy(d.dir.file(QStringLiteral("intact.img")), other));
    ASSERT_EQ(QFileInfo(other).size(), QFileInfo(d.target).size());
    loop.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return BsdNameOfNode(node).isEmpty(); }, 10000)) << "the device stayed";
    loop = std::make_unique<AttachedLoop>(other, node, false);
    ASSERT_TRUE(loop->error().isEmpty()) << loop->error().toStdString();
    const QByteArray before = ExistingFileContents(other);
    const QString said = "Another disk is at " + node + " now, not the one of the volume you chose.";

    WriteBackResult r;
    ASSERT_NO_FATAL_FAILURE(WriteBack(d, drive, &r));
    EXPECT_EQ(r.outcome, WriteBackOutcome::Refused);
    EXPECT_EQ(r.refusal, WriteBackRefusal::DeviceChanged);
    EXPECT_EQ(r.deviceChange.toStdString(), said.toStdString());
    EXPECT_TRUE(ExistingFileContents(other) == before) << "nothing was written to the other disk";

    RebuildThread again;
    QSignalSpy refused(&again, &RebuildThread::VolumeNotAsChosen);
    RunPass(again, drive, d.work);
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused.first().first().toString().toStdString(), said.toStdString());
}

// The program's own write-back changes what the volume reads (here the name
// its catalog gives back): the choice made before it is still that volume, so
// a second Repair of it runs; a change the program did not make still refuses.
TEST(WholeDiskRepair, TheProgramsOwnWritesKeepItsChoice)
{
    LoopDeviceLock loopLock;
    Damaged d;
    std::unique_ptr<AttachedLoop> loop;
    QString bsdName;
    Drive listed;
    ASSERT_NO_FATAL_FAILURE(AttachListedVolume(d, &loop, &bsdName, &listed));
    Drive chosen = listed;
    StampSourceIdentity(&chosen);
    VolumeDetailsQuery choice;
    choice.identity = QByteArray(reinterpret_cast<const char*>(chosen.SourceIdentity), sizeof chosen.SourceIdentity);

    for (const char* round : {"first Repair", "second Repair"}) {
        SCOPED_TRACE(round);
        Drive drive = listed;
        KeepChosenIdentity(choice, &drive);
        RebuildThread pass;
        QSignalSpy refused(&pass, &RebuildThread::VolumeNotAsChosen);
        RunPass(pass, drive, d.work);
        EXPECT_TRUE(refused.isEmpty()) << refused.value(0).value(0).toString().toStdString();
        ASSERT_TRUE(pass.CatalogBuild().ok) << pass.CatalogBuild().error.toStdString();
        WriteBackResult r;
        ASSERT_NO_FATAL_FAILURE(WriteBack(d, drive, &r));
        EXPECT_EQ(r.outcome, WriteBackOutcome::Written) << int(r.refusal) << r.deviceChange.toStdString();
    }

    // Another volume's create date at that place: not ours.
    QByteArray header = ExistingFileContents(loop->node()).mid(1024, 512);
    header[19] = char(header[19] ^ 0x5A);
    PutBytes(loop->node(), 1024, header);
    Drive drive = listed;
    KeepChosenIdentity(choice, &drive);
    RebuildThread pass;
    QSignalSpy refused(&pass, &RebuildThread::VolumeNotAsChosen);
    RunPass(pass, drive, d.work);
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused.first().first().toString(),
              "The volume at " + loop->node() + " is not the one you chose: it was replaced or written since.");
}
