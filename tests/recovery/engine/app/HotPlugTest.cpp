#include "common/DriveList.h"
#include "common/DeviceLoadGate.h"
#include "recovery/engine/app/DriveInsertEjectInfo.h"
#include "recovery/engine/app/GlobalApp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

namespace {

void ClearFlags()
{
    GlobalApp& app = App();
    app.bBusy = 0;
    app.bScanWindowBusy = 0;
    app.bImageListShown = 0;
    app.bOpticalScanRunning = 0;
    app.bRefreshPending = 0;
}

// Puts a whole disk and one volume in the drive list; found says whether the
// lost-volume search found the volume.
void FillDriveList(bool found)
{
    QMutexLocker lock(&DriveListLock());
    auto* disk = new Drive();
    disk->dwId = 1;
    AppendToDriveList(disk);
    auto* volume = new Drive();
    volume->dwId = 2;
    volume->dwParentId = 1;
    volume->dwFoundBySearch = found ? 1 : 0;
    AppendToDriveList(volume);
}

class HotPlug : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearFlags();
        // Counted on this thread: refreshes from the hot-plug thread arrive queued.
        connection = QObject::connect(&InsertEjectInfo(), &DriveInsertEjectInfo::OnDriveRefresh, &receiver,
                                      [this] { ++refreshes; });
    }
    void TearDown() override
    {
        QObject::disconnect(connection);
        ClearFlags();
        QMutexLocker lock(&DriveListLock());
        FreeDriveList();
    }

    QObject receiver;
    int refreshes = 0;
    QMetaObject::Connection connection;
};

// A report while anything holds the list is owed to whoever lets it go.
TEST_F(HotPlug, RefreshesOnlyWhenNothingDependsOnTheCurrentList)
{
    const struct {
        const char* what;
        quint8 busy, scanWindow, imageList, optical;
        int foundVolume;   // -1 empty list, 0 an ordinary volume, 1 a volume found by the search
        int refreshes;
        quint8 pending;
    } cases[] = {
        {"drive list shown", 0, 0, 0, 0, 0, 1, 0},
        {"empty drive list", 0, 0, 0, 0, -1, 1, 0},
        {"scan or save running", 1, 0, 0, 0, 0, 0, 1},
        {"scan window working", 0, 1, 0, 0, 0, 0, 1},
        {"image's volume list shown", 0, 0, 1, 0, 0, 0, 1},
        {"optical scan running", 0, 0, 0, 1, 0, 0, 1},
        {"lost volumes in the list", 0, 0, 0, 0, 1, 0, 1},
        {"scan window and busy", 1, 1, 0, 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GlobalApp& app = App();
        app.bBusy = c.busy;
        app.bScanWindowBusy = c.scanWindow;
        app.bImageListShown = c.imageList;
        app.bOpticalScanRunning = c.optical;
        app.bRefreshPending = 1;   // every report sets it anew
        if (c.foundVolume >= 0)
            FillDriveList(c.foundVolume == 1);
        refreshes = 0;

        OnDiskInserted("disk2");
        OnDiskEjected("disk2");
        EXPECT_EQ(refreshes, 2 * c.refreshes);
        EXPECT_EQ(app.bRefreshPending.load(), c.pending);

        // Asked again while still held, the refresh stays owed.
        InsertEjectInfo().RunHeldRefresh();
        EXPECT_EQ(refreshes, 2 * c.refreshes);
        EXPECT_EQ(app.bRefreshPending.load(), c.pending);
        // The hold gone, what was held runs once.
        app.bBusy = app.bScanWindowBusy = app.bImageListShown = app.bOpticalScanRunning = 0;
        {
            QMutexLocker lock(&DriveListLock());
            FreeDriveList();
        }
        InsertEjectInfo().RunHeldRefresh();
        InsertEjectInfo().RunHeldRefresh();
        EXPECT_EQ(refreshes, 2 * c.refreshes + c.pending);
        EXPECT_EQ(app.bRefreshPending.load(), 0);
    }
}

TEST_F(HotPlug, IgnoresANameThatReadsNull)
{
    OnDiskInserted("(null)");
    OnDiskEjected("null");
    EXPECT_EQ(refreshes, 0);
    OnDiskInserted("");
    EXPECT_EQ(refreshes, 1);
}

TEST_F(HotPlug, ReportsThePresentDisksAndStopsWithItsOwner)
{
    ASSERT_TRUE(QFileInfo::exists("/sys/block")) << "this machine has no /sys/block";
    {
        QAutoRefreshDriveThread thread;
        thread.start();
        QElapsedTimer t;
        t.start();
        while (refreshes == 0 && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_GT(refreshes, 0) << "no disk with a medium was reported at start";
    }   // the destructor ends the thread's loop and waits for it
}

TEST(DeviceLoadGate, KeepsOneReloadForAnyNumberOfRefreshesDuringALoad)
{
    DeviceLoadGate gate;
    EXPECT_FALSE(gate.EndLoad());   // nothing ran
    EXPECT_TRUE(gate.BeginLoad());
    EXPECT_TRUE(gate.IsLoading());
    EXPECT_FALSE(gate.BeginLoad());
    EXPECT_FALSE(gate.BeginLoad());
    EXPECT_TRUE(gate.IsReloadPending());

    EXPECT_TRUE(gate.EndLoad());    // the pending reload starts at once
    EXPECT_TRUE(gate.IsLoading());
    EXPECT_FALSE(gate.IsReloadPending());
    EXPECT_FALSE(gate.EndLoad());   // no refresh came during the reload
    EXPECT_FALSE(gate.IsLoading());
    EXPECT_TRUE(gate.BeginLoad());
}

} // namespace
