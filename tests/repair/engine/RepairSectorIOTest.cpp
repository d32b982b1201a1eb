#include "../../common/PartitionTestSupport.h"
#include "RebuildTestSupport.h"
#include "TestFiles.h"
#include "repair/engine/RepairSectorIO.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QByteArray Pattern(int bytes, char seed)
{
    QByteArray b(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        b[i] = char(seed + i * 31);
    return b;
}

// The bytes at a byte offset of a file, read with Qt's own file access.
QByteArray BytesAt(const QString& path, qint64 offset, int count)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(offset))
        return QByteArray();
    return f.read(count);
}

} // namespace

TEST(RepairSectorIO, WritesAndReadsAboveSector2To32OfA3TiBFile)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("sparse.img"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64(3) << 40));
    }
    const struct { quint64 sector; quint32 sectorSize; int sectors; } cases[] = {
        {(quint64(1) << 32) + 5, 512, 2},
        {(quint64(1) << 32) + 7, 512, 1},
        {(quint64(3) << 40) / 4096 - 1, 4096, 1},   // the file's last sector
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sector);
        const QByteArray written = Pattern(int(c.sectorSize) * c.sectors, char(c.sector));
        ASSERT_TRUE(WriteDisk(path, c.sector, c.sectorSize, written.constData(), quint32(written.size())));
        EXPECT_EQ(BytesAt(path, qint64(c.sector * c.sectorSize), written.size()), written);
        QByteArray back(written.size(), '\0');
        EXPECT_EQ(ReadSectors(path, c.sector, c.sectorSize, back.data(), quint32(back.size())), written.size());
        EXPECT_EQ(back, written);
    }
    EXPECT_EQ(QFileInfo(path).size(), qint64(3) << 40);
}

TEST(RepairSectorIO, ReadsAtTheEndGiveWhatTheFileHolds)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("small.img"));
    const QByteArray content = Pattern(8 * 512, 3);
    WriteBytes(path, content);
    const struct { quint64 sector; quint32 bytes; qint64 result; } cases[] = {
        {6, 1024, 1024},   // the last two sectors
        {7, 1024, 512},    // over the end: the part that is there
        {8, 512, 0},       // at the end
        {1000, 512, 0},    // far past it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sector);
        QByteArray buf(int(c.bytes), '\x77');
        EXPECT_EQ(ReadSectors(path, c.sector, 512, buf.data(), c.bytes), c.result);
        const int got = int(c.result);
        EXPECT_EQ(buf.left(got), content.mid(int(c.sector * 512), got));
        EXPECT_EQ(buf.mid(got), QByteArray(int(c.bytes) - got, '\x77')) << "the buffer past the data is as it was";
    }
    QByteArray buf(512, '\0');
    EXPECT_EQ(ReadSectors(dir.file(QStringLiteral("missing.img")), 0, 512, buf.data(), 512), -1);
}

TEST(RepairSectorIO, WritesThatCannotLandFail)
{
    TempDir dir;
    const QString fixed = dir.file(QStringLiteral("immutable.img"));
    WriteBytes(fixed, Pattern(4096, 9));
    bool ok = false;
    RunHost(QStringLiteral("chattr"), {QStringLiteral("+i"), fixed}, &ok);
    ASSERT_TRUE(ok) << "chattr +i failed: the test needs root and a file system with the immutable flag";
    const QByteArray data = Pattern(1024, 1);
    EXPECT_FALSE(WriteDisk(fixed, 1, 512, data.constData(), 1024)) << "a file that refuses writing";
    RunHost(QStringLiteral("chattr"), {QStringLiteral("-i"), fixed}, &ok);
    EXPECT_EQ(FileContents(fixed), Pattern(4096, 9));
    EXPECT_FALSE(WriteDisk(dir.file(QStringLiteral("missing/none.img")), 0, 512, data.constData(), 512));

    const QString image = dir.file(QStringLiteral("loop.img"));
    WriteBytes(image, QByteArray(64 * 512, '\0'));
    LoopDeviceLock hold;
    AttachedLoop loop(image, false);
    ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();
    const struct { quint64 sector; quint32 bytes; bool ok; } cases[] = {
        {62, 1024, true},    // the device's last two sectors
        {63, 1024, false},   // over its end
        {64, 512, false},    // at its end
        {1000, 512, false},  // far past it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sector);
        EXPECT_EQ(WriteDisk(loop.node(), c.sector, 512, data.constData(), c.bytes), c.ok);
    }
}

TEST(RepairSectorIO, OpenDriveSharesButYieldsToAnExclusiveLock)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("locked.img"));
    WriteBytes(path, QByteArray(4096, '\0'));
    const int shared = OpenDrive(path);
    ASSERT_GE(shared, 0);
    const int second = OpenDrive(path);
    EXPECT_GE(second, 0) << "two writers may share the lock";
    ::close(second);
    const int other = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0) << "the shared lock holds";
    ::close(shared);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(OpenDrive(path), -1) << "no writer while another holds the volume exclusively";
    const QByteArray data = Pattern(512, 5);
    EXPECT_FALSE(WriteDisk(path, 0, 512, data.constData(), 512));
    ::close(other);
    EXPECT_EQ(FileContents(path), QByteArray(4096, '\0'));
}

// Reads past the page cache give the file's bytes whatever the position and
// length, across the reader's pieces; a loop device the same; past the end, false.
TEST(RepairSectorIO, UncachedReadsGiveWhatTheMediumHolds)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("image"));
    const QByteArray bytes = Pattern(3 * 1024 * 1024 + 512, 7);
    WriteBytes(path, bytes);
    LoopDeviceLock hold;
    AttachedLoop loop(path, false);
    ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();
    const struct {
        quint64 at;
        quint32 count;
    } reads[] = {{0, 512}, {1, 1}, {1024, 512}, {4095, 2}, {1000, 1u << 20}, {511, 2u * 1024 * 1024 + 3},
                 {quint64(bytes.size()) - 100, 100}};
    for (const QString& medium : {path, loop.node()}) {
        UncachedReader reader(medium);
        ASSERT_TRUE(reader.IsOpen()) << medium.toStdString();
        for (const auto& r : reads) {
            SCOPED_TRACE(r.at);
            QByteArray got(int(r.count), '\0');
            ASSERT_TRUE(reader.Read(r.at, got.data(), r.count));
            EXPECT_TRUE(got == bytes.mid(qint64(r.at), r.count));
        }
        QByteArray past(600, '\0');
        EXPECT_FALSE(reader.Read(quint64(bytes.size()) - 100, past.data(), 600));
    }
}
