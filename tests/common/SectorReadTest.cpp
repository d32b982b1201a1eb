#include "common/SectorRead.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/app/SourceSectors.h"
#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace {

constexpr qint64 kFarSector = (qint64(1) << 32) + 3;   // past 2^32 sectors

// A sparse image whose last 4 KiB lie beyond 2^32 sectors of 512 bytes, with a
// marker in the sector kFarSector and one in sector 1.
class SparseImage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = dir.file("sparse.img");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        size = kFarSector * 512 + 4096;
        ASSERT_TRUE(f.resize(size)) << "the temp folder's file system cannot hold a sparse 2 TiB file";
        ASSERT_TRUE(f.seek(kFarSector * 512));
        f.write(QByteArray(512, 'F'));
        ASSERT_TRUE(f.seek(512));
        f.write(QByteArray(512, 'N'));
    }

    TempDir dir;
    QString path;
    qint64 size = 0;
    char buf[4096];
};

TEST_F(SparseImage, ReadsPastTwoToTheThirtyTwoSectors)
{
    ASSERT_EQ(ReadDiskForUnicode(path, kFarSector, buf, 512, 0, 512), 512);
    EXPECT_EQ(QByteArray(buf, 512), QByteArray(512, 'F'));

    // The same byte position in 4096-byte sectors.
    const int fd = OpenDevice(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ReadDiskForUnicode(fd, kFarSector / 8, buf, 4096, 4096), 4096);
    EXPECT_EQ(buf[3 * 512], 'F');
    EXPECT_TRUE(CloseDevice(fd));
}

TEST_F(SparseImage, AtAndPastTheEndGiveShortOrNothing)
{
    const qint64 lastSector = size / 512 - 1;
    EXPECT_EQ(ReadDiskForUnicode(path, lastSector, buf, 4096, 0, 512), 512);
    EXPECT_EQ(ReadDiskForUnicode(path, lastSector + 1, buf, 512, 0, 512), 0);
    EXPECT_EQ(ReadDiskForUnicode(path, lastSector + 1000, buf, 512, 0, 512), 0);
    EXPECT_EQ(ReadDiskForUnicode(path, -1, buf, 512, 0, 512), -1);
    EXPECT_EQ(ReadDiskForUnicode(path, INT64_MAX / 2, buf, 512, 0, 512), -1) << "offset overflow";
}

// A read at or past the end gives nothing and is no failure; only errors are.
TEST_F(SparseImage, FailedReadsOfThisThreadAreReported)
{
    QList<qint64> failed;
    std::atomic<quint64> good{0};
    SetReadFailureObserver([&failed](qint64 sector) { failed << sector; }, &good);
    const qint64 lastSector = size / 512 - 1;
    ReadDiskForUnicode(path, 1, buf, 512, 0, 512);                 // whole
    ReadDiskForUnicode(path, lastSector, buf, 1024, 0, 512);       // over the end: part of it
    ReadDiskForUnicode(path, lastSector + 1, buf, 512, 0, 512);    // at the end: nothing
    ReadDiskForUnicode(path, lastSector + 8, buf, 4096, 0, 512);   // past it
    ReadDiskForUnicode(dir.file("gone"), 5, buf, 512, 0, 512);      // no medium
    ReadDiskForUnicode(path, -1, buf, 512, 0, 512);                 // no such sector
    std::thread other([&] { ReadDiskForUnicode(path, lastSector + 9, buf, 512, 0, 512); });
    other.join();
    SetReadFailureObserver({});
    ReadDiskForUnicode(path, lastSector + 2, buf, 512, 0, 512);
    EXPECT_EQ(failed, (QList<qint64>{5, -1})) << "another thread's, a later or an end-of-medium read counted";
    EXPECT_EQ(good.load(), 2u);
}

TEST_F(SparseImage, MissingFileReadsMinusOne)
{
    EXPECT_EQ(ReadDiskForUnicode(dir.file("none"), 0, buf, 512, 0, 512), -1);
    EXPECT_EQ(OpenDevice(dir.file("none")), -1);
    EXPECT_EQ(ReadDiskForUnicode(-1, 0, buf, 512, 512), -1);
}

TEST_F(SparseImage, ByPathWithADescriptorNeverOpensThePath)
{
    const int fd = OpenDevice(path);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ReadDiskForUnicode(dir.file("none"), 1, buf, 512, fd, 512), 512);
    EXPECT_EQ(buf[0], 'N');
    CloseDevice(fd);
    EXPECT_TRUE(CloseDevice(0));
}

TEST_F(SparseImage, ReadDiskTakesAtMost128PathUnits)
{
    // A path of exactly 128 units without terminator, followed by junk.
    const QString longName = dir.path() + "/" + QString(128 - dir.path().size() - 1, 'p');
    ASSERT_EQ(longName.size(), 128);
    ASSERT_TRUE(QFile::link(path, longName));
    std::u16string units = longName.toStdU16String() + u"junk-after-128";
    EXPECT_EQ(ReadDisk(units.data(), 1, buf, 512, 512), 512);
    EXPECT_EQ(buf[0], 'N');

    std::u16string shortPath = path.toStdU16String();
    shortPath.push_back(0);
    shortPath += u"ignored";
    EXPECT_EQ(ReadDisk(shortPath.data(), 1, buf, 512, 512), 512);
}

TEST_F(SparseImage, SourceSectorsReadTheCurrentSource)
{
    App().strSourcePath = path;
    EXPECT_EQ(ReadSourceSectors(1, buf, 2, 512), 1024);
    EXPECT_EQ(buf[0], 'N');
    EXPECT_EQ(ReadSourceSectors(1, buf, -1, 512), -1);
    App().strSourcePath.clear();
}

} // namespace
