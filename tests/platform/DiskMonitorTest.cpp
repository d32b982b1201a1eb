#include "platform/DiskMonitor.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <functional>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

TEST(DiskMediaSet, CountsOnlyTheEdgesWhereAMediumComesOrGoes)
{
    using Edge = DiskMediaSet::Edge;
    const struct {
        const char* name;
        const char* action;
        quint64 size;
        Edge edge;
    } steps[] = {
        {"loop0", "add", 0, Edge::None},              // an empty loop device
        {"loop0", "change", 8192, Edge::Appeared},     // attached
        {"loop0", "change", 8192, Edge::None},         // partition table re-read
        {"sda", "add", 1000, Edge::Appeared},
        {"loop0", "change", 0, Edge::Disappeared},     // detached
        {"loop0", "remove", 0, Edge::None},
        {"sda", "remove", 1000, Edge::Disappeared},    // unplugged: sysfs may still answer
        {"sda", "remove", 0, Edge::None},
    };
    DiskMediaSet media;
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.name) + " " + s.action);
        EXPECT_EQ(media.Update(s.name, s.action, s.size), s.edge);
    }
}

// A 4 MiB file of zeros to attach.
bool MakeEmptyImage(QFile& image)
{
    const bool made = image.open(QIODevice::WriteOnly) && image.resize(4 << 20);
    image.close();
    return made;
}

bool WaitFor(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return done();
}

// Attaches a loop device while the monitor runs: needs root and loop devices.
TEST(DiskMonitor, SeesALoopDeviceAppearOnceAndDisappear)
{
    ASSERT_EQ(geteuid(), 0u) << "attaching a loop device needs root";
    ASSERT_TRUE(QFileInfo::exists("/dev/loop-control")) << "this machine has no loop devices (/dev/loop-control)";

    LoopDeviceLock lock;
    TempDir dir;
    QFile image(dir.file("disk.img"));
    ASSERT_TRUE(MakeEmptyImage(image));

    DiskMonitor monitor;
    QStringList appeared, disappeared;
    QObject::connect(&monitor, &DiskMonitor::DiskAppeared, [&](const QString& n) { appeared << n; });
    QObject::connect(&monitor, &DiskMonitor::DiskDisappeared, [&](const QString& n) { disappeared << n; });
    ASSERT_TRUE(monitor.Start()) << monitor.Error().toStdString();
    QCoreApplication::processEvents();

    const QString device = HostToolOutput("losetup", {"--find", "--show", image.fileName()}).trimmed();
    ASSERT_TRUE(device.startsWith("/dev/loop")) << device.toStdString();
    const QString name = QFileInfo(device).fileName();
    const bool seen = WaitFor([&] { return appeared.contains(name); });
    HostToolOutput("losetup", {"--detach", device});
    ASSERT_TRUE(seen) << "no event for " << name.toStdString();

    EXPECT_TRUE(WaitFor([&] { return disappeared.contains(name); }));
    WaitFor([] { return false; }, 300);   // late duplicates would arrive now
    EXPECT_EQ(appeared.count(name), 1);
    EXPECT_EQ(disappeared.count(name), 1);
}

// A listener that made its own first scan hears of no disk that was there at
// start, but of a disk that comes and goes after it.
TEST(DiskMonitor, WithoutThePresentDisksOnlyLaterChangesAreReported)
{
    ASSERT_EQ(geteuid(), 0u) << "attaching a loop device needs root";
    LoopDeviceLock lock;
    TempDir dir;
    QFile image(dir.file("disk.img"));
    ASSERT_TRUE(MakeEmptyImage(image));
    const QString present = HostToolOutput("losetup", {"--find", "--show", image.fileName()}).trimmed();
    ASSERT_TRUE(present.startsWith("/dev/loop")) << present.toStdString();

    DiskMonitor monitor;
    QStringList appeared;
    QObject::connect(&monitor, &DiskMonitor::DiskAppeared, [&](const QString& n) { appeared << n; });
    const bool started = monitor.Start(false);
    QCoreApplication::processEvents();
    const QStringList atStart = appeared;
    const QString later = HostToolOutput("losetup", {"--find", "--show", image.fileName()}).trimmed();
    const bool seen = WaitFor([&] { return appeared.contains(QFileInfo(later).fileName()); });
    HostToolOutput("losetup", {"--detach", later});
    HostToolOutput("losetup", {"--detach", present});
    ASSERT_TRUE(started) << monitor.Error().toStdString();
    // Other disks may come and go on a shared machine: only this one is known to have been there.
    EXPECT_FALSE(atStart.contains(QFileInfo(present).fileName())) << atStart.join(' ').toStdString();
    EXPECT_TRUE(seen) << "no event for " << later.toStdString();
}

} // namespace
