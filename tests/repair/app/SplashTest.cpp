/*
 * Sends hot-plug reports to the splash at different moments and checks how many loads, refresh
 * signals and main windows come of them, then checks disk discovery and the query for ejectable
 * volumes. FakeStart carries the load tests, while the discovery test builds its own splash over a
 * fake sysfs tree. The job flags, the drive list and the modal answerer belong to the whole
 * process, so what one test leaves there reaches the next. Code that walks or changes the drive
 * list does so under DriveListLock.
 */
#include "FakeSplash.h"
#include "ScopeGuards.h"
#include "TestSupport.h"
#include "../../platform/FakeSysfs.h"
#include "common/Drive.h"
#include "common/DriveList.h"
#include "common/GetDisk.h"
#include "repair/app/DriveInsertEjectInfo.h"
#include "repair/app/QThreadDevicesLoad.h"
#include "repair/app/QWaitClass.h"
#include "repair/app/ShellGlobals.h"
#include "repair/engine/RebuildGlobals.h"
#include "ui/ModalQuestion.h"

#include <QFile>
#include <QLabel>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <atomic>

#include <gtest/gtest.h>

namespace {

using namespace mendora;

TEST(RepairSplash, FirstLoadMakesTheMainWindowOnce)
{
    FakeStart start;
    // Attached before show(), so the first load's signal counts too: one for that load and one for
    // the reload make 2.
    QSignalSpy refreshed(&start.splash, &QWaitClass::IntimateToRefreshDrives);
    start.splash.show();
    ASSERT_TRUE(start.LoadRunning(1));
    HotPlug(); // while the first load reads the disks: one more load, no second window
    ASSERT_TRUE(start.FinishLoads(2));
    EXPECT_EQ(start.windows, 1);
    EXPECT_TRUE(bRefreshDrive);
    EXPECT_FALSE(start.splash.isVisible());
    EXPECT_TRUE(start.splash.MainWindow()->isVisible());
    EXPECT_EQ(refreshed.count(), 2);
}

// Reports while idle, during a load and during a job: each gives exactly one reload,
// the job's only once the job has ended.
TEST(RepairSplash, HotPlugReloadsOnceEvenWhenHeld)
{
    FakeStart start;
    // The number is a running total for this fixture, not a count since the last call: 1 here,
    // then 3, 4 and 5 further down.
    ASSERT_TRUE(start.FinishLoads(1));
    QSignalSpy disabled(&start.splash, &QWaitClass::WidgetDisable);
    QSignalSpy refreshed(&start.splash, &QWaitClass::IntimateToRefreshDrives);

    HotPlug();
    ASSERT_TRUE(start.LoadRunning(2));
    HotPlug();
    HotPlug();
    // One report started load 2, and the two that came during it merge into load 3. The spy was
    // attached after load 1, so it sees 2 refreshes.
    ASSERT_TRUE(start.FinishLoads(3));
    EXPECT_EQ(refreshed.count(), 2);
    // Only a lower bound: a disable for each of the three reports would pass as well as one for
    // each load.
    EXPECT_GE(disabled.count(), 2);

    bProcessStarted = true;
    HotPlug();
    HotPlug();
    EXPECT_FALSE(start.splash.IsLoading());
    // The flag goes down before OnJobEnded, which is expected to start the held load at once; the
    // two held reports give one load, number 4.
    bProcessStarted = false;
    start.splash.OnJobEnded();
    ASSERT_TRUE(start.FinishLoads(4));
    start.splash.OnJobEnded(); // nothing is held any more
    EXPECT_FALSE(start.splash.IsLoading());

    // The second busy flag must hold a report just as the first does.
    bBootProcessRunning = true;
    HotPlug();
    EXPECT_FALSE(start.splash.IsLoading());
    bBootProcessRunning = false;
    start.splash.OnJobEnded();
    ASSERT_TRUE(start.FinishLoads(5));
    EXPECT_EQ(start.windows, 1);
}

// A medium whose size cannot be read is not listed, and the user is told once per such medium.
TEST(RepairSplash, EachMediumWithoutPropertiesIsToldOnce)
{
    FakeSysfs sys;
    sys.Disk("sda", "8192", "pci0000:00/ata1/host0/target0", "0", "Whole Disk");
    sys.Disk("sdb", QByteArray(), "pci0000:00/ata2/host1/target1", "0", "First Unsized");
    sys.Disk("sdc", QByteArray(), "pci0000:00/ata3/host2/target2", "0", "Second Unsized");
    QStringList told;
    // A dialog without the label adds an empty string, so the comparison below fails instead of a
    // null pointer being read.
    SetModalAnswerer([&](QDialog& dialog) {
        const QLabel* text = dialog.findChild<QLabel*>("Info_lbl");
        told << (text ? text->text() : QString());
        return 0;
    });
    // A guard and not a last statement, because a failed ASSERT returns early. It is declared
    // after told, so the answerer is cleared while the list it writes to still exists.
    AtExit noAnswerer([] { SetModalAnswerer({}); });
    QStringList listed;
    {
        QWaitClass splash(
            nullptr,
            [&] {
                // One lock covers both discovery and the walk, so the list cannot change between
                // them.
                QMutexLocker lock(&DriveListLock());
                GetDisk(kRepairDiscovery);
                for (const Drive* d = pDriveListStart; d; d = d->pNext)
                    listed << QString::fromLatin1(GetTextField(d->MediaName, sizeof d->MediaName));
            },
            [] { return new QWidget(); }, 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return splash.MainWindow() && !splash.IsLoading(); }, kWaitMs));
    }
    EXPECT_EQ(listed, QStringList{"Whole Disk Media"});
    // The texts name no medium, so the number of entries is what shows one notice for each of sdb
    // and sdc.
    EXPECT_EQ(told, (QStringList{"can't obtain properties for", "can't obtain properties for"}));

    // A load of a machine without such media leaves none for the splashes of later tests.
    FakeSysfs none;
    QMutexLocker lock(&DriveListLock());
    GetDisk(kRepairDiscovery);
    EXPECT_TRUE(MediaWithoutSize().isEmpty());
    FreeDriveList();
}

TEST(RepairSplash, EjectableOnlyForExactlyYes)
{
    struct Case {
        const char* info;
        bool ejectable;
    };
    const Case cases[] = {
        {"   Device Node:   /dev/disk2s1\n   Ejectable:                 Yes\n", true},
        {"   Ejectable:                 yes\n", false},
        {"   Ejectable:                 No\n", false},
        {"   Device Node:   /dev/disk2s1\n   Removable Media:   Removable\n", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QThreadDevicesLoad::IsEjectable(QString::fromLatin1(c.info)), c.ejectable) << c.info;
}

// Appends a record to the shared list; the caller holds the lock and reads the returned pointer
// only before FreeDriveList. bExternal starts at 1, so a 0 later proves that an answer was
// written.
Drive* Record(quint32 id, quint32 parent, const char* bsd, bool freeSpace)
{
    auto* drive = new Drive();
    drive->dwId = id;
    drive->dwParentId = parent;
    qstrncpy(drive->BsdName, bsd, sizeof drive->BsdName);
    drive->bFreeOrSystem = freeSpace ? 1 : 0;
    drive->bExternal = 1;
    AppendToDriveList(drive);
    return drive;
}

// Only volumes are asked about, each by its own device node, and each takes the answer
// about itself; whole disks and free areas keep what discovery gave them.
TEST(RepairSplash, RemovableTestAsksOnlyVolumes)
{
    TempDir tools;
    const QString log = tools.file(QStringLiteral("calls"));
    QFile fake(tools.file(QStringLiteral("diskutil")));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write(QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1'\n"
                              "case \"$2\" in /dev/disk2s1) echo '   Ejectable:   Yes';; *) echo '   Ejectable:   No';; esac\n")
                   .arg(log)
                   .toUtf8());
    // Closed before it is run, since Linux refuses to execute a file that is still open for
    // writing.
    fake.close();
    fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray saved = qgetenv("SALVORA_TOOLS_DIR");
    qputenv("SALVORA_TOOLS_DIR", QFile::encodeName(tools.path()));

    QMutexLocker lock(&DriveListLock());
    FreeDriveList();
    Drive* disk = Record(1, 0, "disk2", false);
    Drive* ejectable = Record(2, 1, "disk2s1", false);
    Drive* fixed = Record(3, 1, "disk2s2", false);
    Drive* freeArea = Record(4, 1, "disk2s3", true);
    QThreadDevicesLoad::CheckForRemovalMedia();
    EXPECT_EQ(disk->bExternal, 1);
    EXPECT_EQ(ejectable->bExternal, 1);
    EXPECT_EQ(fixed->bExternal, 0);
    EXPECT_EQ(freeArea->bExternal, 1);
    FreeDriveList();

    QFile calls(log);
    ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
    // Exactly two calls, in list order: the whole disk and the free area were not asked about.
    EXPECT_EQ(calls.readAll(), QByteArray("info /dev/disk2s1\ninfo /dev/disk2s2\n"));
    // A null value means the variable was not set, which differs from set but empty.
    if (saved.isNull())
        qunsetenv("SALVORA_TOOLS_DIR");
    else
        qputenv("SALVORA_TOOLS_DIR", saved);
}

} // namespace
