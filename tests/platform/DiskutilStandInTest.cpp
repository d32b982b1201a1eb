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

// Within a drive load the disk reports come from one call on all disks: each
// is what the call on that disk alone prints, whichever way the device is named.
TEST(DiskutilStandIn, OneReportOnAllDisksAnswersAsEachCallAlone)
{
    TempDir dir;
    const QString image = dir.file(QStringLiteral("two.img"));
    ASSERT_EQ(MakePartitionedImage(image, 8, "label: dos\nstart=2048, size=4096, type=c\nstart=6144, type=83\n"),
              QString());
    LoopDeviceLock hold;
    AttachedLoop loop(image);
    ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();
    const QString disk = BsdNameOfNode(loop.node());
    ASSERT_FALSE(disk.isEmpty());
    const auto alone = [](const QString& verb, const QString& device) {
        const ToolResult r = RunTool(QStringLiteral("diskutil"), {verb, device});
        EXPECT_TRUE(r.ok()) << verb.toStdString() << ' ' << device.toStdString() << ": " << r.err.toStdString();
        return r.out;
    };
    const QStringList devices{disk, disk + "s1", disk + "s2"};
    QList<QByteArray> infos;
    for (const QString& d : devices)
        infos << alone(QStringLiteral("info"), d);
    const QByteArray list = alone(QStringLiteral("list"), disk);
    ASSERT_TRUE(infos.last().contains("Device Identifier:")) << infos.last().toStdString();

    const DiskToolAnswers reports;
    const QStringList names{"/dev/" + disk, "/dev/r" + disk + "s1", disk + "s2"};
    for (qsizetype i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        const ToolResult r = RunTool(QStringLiteral("diskutil"), {QStringLiteral("info"), names[i]});
        EXPECT_TRUE(r.ok());
        EXPECT_EQ(r.out.toStdString(), infos[i].toStdString());
    }
    const ToolResult listed = RunTool(QStringLiteral("diskutil"), {QStringLiteral("list"), "/dev/r" + disk});
    EXPECT_TRUE(listed.ok());
    EXPECT_EQ(listed.out.toStdString(), list.toStdString());
    // What the report on all disks does not hold is asked of the tool.
    const ToolResult unknown = RunTool(QStringLiteral("diskutil"), {QStringLiteral("info"), QStringLiteral("disk999")});
    EXPECT_FALSE(unknown.ok());
    EXPECT_TRUE(unknown.err.contains("Could not find disk: disk999")) << unknown.err.toStdString();
}
