#pragma once
#include "common/DriveList.h"
#include "repair/app/DriveInsertEjectInfo.h"
#include "repair/app/QWaitClass.h"

#include <QMutexLocker>
#include <QSemaphore>
#include <QTest>

#include <atomic>
#include <functional>

namespace mendora {

constexpr int kWaitMs = 30000;

// A splash whose loads only count, each held until the test lets it go, and whose
// main window is a plain widget that counts its making. With `rebuild` set, a load
// rebuilds the drive list with it and holds the list's lock until it is let go,
// as the program's loader does.
struct FakeStart {
    explicit FakeStart(std::function<void()> rebuildList = {})
        : rebuild(std::move(rebuildList)),
          splash(nullptr,
                 [this] {
                     ++loads;
                     if (!rebuild) {
                         gate.acquire();
                         return;
                     }
                     QMutexLocker lock(&DriveListLock());
                     rebuild();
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
    bool FinishLoads(int expected, int waitMs = kWaitMs)
    {
        return QTest::qWaitFor(
            [&] {
                if (loads > released) {
                    gate.release();
                    ++released;
                }
                return loads == expected && released == expected && !splash.IsLoading();
            },
            waitMs);
    }
    bool LoadRunning(int n)
    {
        return QTest::qWaitFor([&] { return loads == n; }, kWaitMs);
    }

    std::function<void()> rebuild;
    std::atomic<int> loads{0};
    int released = 0;
    int windows = 0;
    QSemaphore gate;
    QWaitClass splash;
};

inline void HotPlug()
{
    InsertEjectInfo().OnDeviceInsertEjectInfo(QStringLiteral("disk9"));
}

} // namespace mendora
