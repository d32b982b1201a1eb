#include "repair/app/DriveInsertEjectInfo.h"
#include "repair/app/QThreadDevicesLoad.h"
#include "repair/app/QWaitClass.h"
#include "repair/app/ShellGlobals.h"
#include "repair/engine/RebuildGlobals.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <atomic>

#include <gtest/gtest.h>

namespace {

using namespace mendora;

constexpr int kWaitMs = 30000;

// A splash whose loads only count, each held until the test lets it go, and whose
// main window is a plain widget that counts its making.
struct FakeStart {
    FakeStart()
        : splash(nullptr,
                 [this] {
                     ++loads;
                     gate.acquire();
                 },
                 [this] {
                     ++windows;
                     return new QWidget();
                 },
                 0)
    {
    }
    ~FakeStart() { gate.release(100); }

    // Lets the running load finish and waits until no load runs or is due.
    bool FinishLoads(int expected)
    {
        return QTest::qWaitFor(
            [&] {
                if (loads > released) {
                    gate.release();
                    ++released;
                }
                return loads == expected && released == expected && !splash.IsLoading();
            },
            kWaitMs);
    }
    bool LoadRunning(int n)
    {
        return QTest::qWaitFor([&] { return loads == n; }, kWaitMs);
    }

    std::atomic<int> loads{0};
    int released = 0;
    int windows = 0;
    QSemaphore gate;
    QWaitClass splash;
};

void HotPlug()
{
    InsertEjectInfo().OnDeviceInsertEjectInfo(QStringLiteral("disk9"));
}

TEST(RepairSplash, FirstLoadMakesTheMainWindowOnce)
{
    FakeStart start;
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
    ASSERT_TRUE(start.FinishLoads(1));
    QSignalSpy disabled(&start.splash, &QWaitClass::WidgetDisable);
    QSignalSpy refreshed(&start.splash, &QWaitClass::IntimateToRefreshDrives);

    HotPlug();
    ASSERT_TRUE(start.LoadRunning(2));
    HotPlug();
    HotPlug();
    ASSERT_TRUE(start.FinishLoads(3));
    EXPECT_EQ(refreshed.count(), 2);
    EXPECT_GE(disabled.count(), 2);

    bProcessStarted = true;
    HotPlug();
    HotPlug();
    EXPECT_FALSE(start.splash.IsLoading());
    bProcessStarted = false;
    start.splash.OnJobEnded();
    ASSERT_TRUE(start.FinishLoads(4));
    start.splash.OnJobEnded(); // nothing is held any more
    EXPECT_FALSE(start.splash.IsLoading());

    bBootProcessRunning = true;
    HotPlug();
    EXPECT_FALSE(start.splash.IsLoading());
    bBootProcessRunning = false;
    start.splash.OnJobEnded();
    ASSERT_TRUE(start.FinishLoads(5));
    EXPECT_EQ(start.windows, 1);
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

} // namespace
