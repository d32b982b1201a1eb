#include "platform/DestinationDevice.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A file system mounted for the test's life.
class Mount
{
public:
    Mount(const QString& device, const QString& folder)
        : m_folder(folder)
    {
        bool ok = false;
        RunHost(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), device}, &ok);
        if (!ok) {
            m_error = QStringLiteral("mkfs.ext4 failed or is missing (e2fsprogs)");
            return;
        }
        RunHost(QStringLiteral("mount"), {device, folder}, &ok);
        m_mounted = ok;
        if (!ok)
            m_error = QStringLiteral("mount needs root and ext4 support");
    }
    ~Mount()
    {
        bool ok = false;
        if (m_mounted)
            RunHost(QStringLiteral("umount"), {m_folder}, &ok);
    }
    QString error() const { return m_error; }

private:
    QString m_folder;
    QString m_error;
    bool m_mounted = false;
};

} // namespace

// The same disk attached as a loop device: its second partition mounted as
// the destination, the disk, that partition or the first one as the source.
TEST(DestinationDevice, ComparesTheDestinationsDevicesWithTheSource)
{
    LoopDeviceLock lock;
    TempDir dir;
    const QString image = dir.file(QStringLiteral("disk.img"));
    const QString made = MakePartitionedImage(image, 48, "label: dos\nstart=2048, size=20480, type=af\nstart=22528, type=83\n");
    ASSERT_TRUE(made.isEmpty()) << made.toStdString();
    AttachedLoop attached(image);
    ASSERT_TRUE(attached.error().isEmpty()) << attached.error().toStdString();
    const QString loop = attached.node();
    ASSERT_TRUE(QFileInfo::exists(loop + QStringLiteral("p2")));
    const QString target = dir.file(QStringLiteral("mnt"));
    ASSERT_TRUE(QDir().mkdir(target));
    Mount mount(loop + QStringLiteral("p2"), target);
    ASSERT_TRUE(mount.error().isEmpty()) << mount.error().toStdString();
    const QString dest = target + QStringLiteral("/saved");
    ASSERT_TRUE(QDir().mkdir(dest));

    struct Case {
        QString source;
        QString destination;
        DestinationPlace expected;
    } cases[] = {
        {loop + QStringLiteral("p2"), dest, DestinationPlace::OnSource},
        {loop, dest, DestinationPlace::OnSource},
        {loop + QStringLiteral("p1"), dest, DestinationPlace::SameDrive},
        {loop + QStringLiteral("p1"), dir.path(), DestinationPlace::Elsewhere},
        {image, dest, DestinationPlace::Elsewhere},
        // Whatever cannot be opened to tell is never taken as elsewhere.
        {dir.file(QStringLiteral("gone.img")), dest, DestinationPlace::Unknown},
        {QString(), dest, DestinationPlace::Unknown},
        {loop + QStringLiteral("p1"), dir.file(QStringLiteral("missing")), DestinationPlace::Unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaceOfDestination(c.source, c.destination), c.expected)
            << c.source.toStdString() << " -> " << c.destination.toStdString();
    EXPECT_GT(FreeBytesAt(dest), 10 << 20);
    EXPECT_EQ(FreeBytesAt(dir.file(QStringLiteral("missing"))), -1);
}
