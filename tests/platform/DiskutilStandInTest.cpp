#include "../common/PartitionTestSupport.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "platform/ToolRunner.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/mount.h>

namespace {

QString MountLine(const QString& mountPoint)
{
    for (const QByteArray& line : ExistingFileContents(QStringLiteral("/proc/self/mountinfo")).split('\n'))
        if (line.split(' ').value(4) == QFile::encodeName(mountPoint))
            return QString::fromUtf8(line);
    return QString();
}

} // namespace

// The stand-in unmounts every mount of a volume, and says so; a busy one fails.
TEST(DiskutilStandIn, UnmountUndoesEveryMountOfTheVolume)
{
    TempDir dir;
    const QString image = dir.file(QStringLiteral("ext4.img"));
    ASSERT_TRUE(MakeFormattedImage(image, 8, QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F")})) << "mkfs.ext4 failed";
    LoopDeviceLock hold;
    AttachedLoop loop(image, false);
    ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();
    const QString bsdName = BsdNameOfNode(loop.node());
    ASSERT_FALSE(bsdName.isEmpty());
    const QString first = dir.file(QStringLiteral("a"));
    const QString second = dir.file(QStringLiteral("b"));
    for (const QString& at : {first, second}) {
        QDir().mkpath(at);
        ASSERT_EQ(::mount(QFile::encodeName(loop.node()).constData(), QFile::encodeName(at).constData(), "ext4", 0,
                          nullptr),
                  0);
    }
    const struct {
        const char* name;
        bool busy;
        int exitCode;
        const char* text;
        bool mountedAfter;
    } cases[] = {
        {"a file is open on it", true, 1, "failed to unmount", true},
        {"mounted twice", false, 0, "unmounted", false},
        {"no longer mounted", false, 0, "already unmounted", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile open(second + QStringLiteral("/held"));
        if (c.busy) {
            ASSERT_TRUE(open.open(QIODevice::WriteOnly));
        }
        const ToolResult r = RunTool(QStringLiteral("diskutil"), {QStringLiteral("unmount"), bsdName});
        open.close();
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_TRUE(QString::fromUtf8(r.out + r.err).contains(QLatin1String(c.text))) << (r.out + r.err).toStdString();
        EXPECT_EQ(!MountLine(second).isEmpty(), c.mountedAfter);
        EXPECT_TRUE(MountLine(first).isEmpty()) << "the first mount goes first";
        const ToolResult info = RunTool(QStringLiteral("diskutil"), {QStringLiteral("info"), bsdName});
        EXPECT_EQ(QString::fromUtf8(info.out).simplified().contains(QLatin1String("Mounted: No")), !c.mountedAfter)
            << info.out.toStdString();
    }
    ::umount2(QFile::encodeName(second).constData(), 0);
    ::umount2(QFile::encodeName(first).constData(), 0);
    const ToolResult unknown = RunTool(QStringLiteral("diskutil"), {QStringLiteral("unmount"), QStringLiteral("disk999")});
    EXPECT_NE(unknown.exitCode, 0);
}
