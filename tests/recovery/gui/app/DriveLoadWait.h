#pragma once
#include "common/DeviceLoadGate.h"
#include "recovery/engine/app/QThreadLoad.h"

#include <QElapsedTimer>
#include <QTest>

// How long a test waits at most for a drive load to end: the sanitizer build
// on two busy CPUs with dozens of disks attached. A passing test never waits
// it out; it only bounds a load that never ends.
constexpr int kDriveLoadMs = 300000;

// Whether a drive load runs now: a window's own or the splash's.
inline bool DriveLoadRunning()
{
    return QThreadLoad::AnyRunning() || DeviceLoads().IsLoading();
}

// Serves events until `done` holds, for as long as drive loads that may bring
// it run; once none has run for a second (their last signals delivered) and
// `done` still does not hold, it never will. The value of `done`.
template <class Done>
bool WaitThroughDriveLoads(Done done)
{
    QElapsedTimer idle;
    (void)QTest::qWaitFor(
        [&] {
            if (done())
                return true;
            if (DriveLoadRunning())
                idle.invalidate();
            else if (!idle.isValid())
                idle.start();
            return idle.isValid() && idle.elapsed() > 1000;
        },
        kDriveLoadMs);
    return done();
}
