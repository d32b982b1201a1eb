#include "common/DriveList.h"
#include "common/GetDisk.h"
#include "common/GetVol.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/ImageTrailer.h"
#include "recovery/engine/image/QCreateImageThread.h"
#include "ScopeGuards.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

#include <sys/mount.h>

namespace {

// What a job sent, recorded on the worker thread and read after it ended.
struct JobRecord {
    std::vector<quint64> values;
    int bad = 0;
    int success = 0;
    int abort = 0;
    int full = 0;
    int fileError = 0;
    QStringList reading;
};

// A thread whose reads fail or stop the job where the test says.
class TestImageThread : public QCreateImageThread
{
public:
    std::function<bool(qint64 sector, quint32 sectors)> failRead;
    qint64 stopAtSector = -1;

protected:
    qint64 ReadSectors(int fd, qint64 sector, void* buffer, quint32 bytes) override
    {
        if (stopAtSector >= 0 && sector >= stopAtSector)
            App().bStopFlag = 1;
        if (failRead && failRead(sector, bytes / 512))
            return -1;
        return QCreateImageThread::ReadSectors(fd, sector, buffer, bytes);
    }
};

void Record(QCreateImageThread& thread, JobRecord& r)
{
    auto direct = Qt::DirectConnection;
    QObject::connect(&thread, &QCreateImageThread::CreateImageProgressValue, &thread,
                     [&r](quint64 v) { r.values.push_back(v); }, direct);
    QObject::connect(&thread, &QCreateImageThread::CreateBadImageProgressValue, &thread, [&r] { ++r.bad; }, direct);
    QObject::connect(&thread, &QCreateImageThread::OnCreateImageSuccess, &thread, [&r] { ++r.success; }, direct);
    QObject::connect(&thread, &QCreateImageThread::OnCreateImageAbort, &thread, [&r] { ++r.abort; }, direct);
    QObject::connect(&thread, &QCreateImageThread::DiskSpaceFullWarning, &thread, [&r] { ++r.full; }, direct);
    QObject::connect(&thread, &QCreateImageThread::OnCreateImageFileError, &thread,
                     [&r](const QString&) { ++r.fileError; }, direct);
    QObject::connect(&thread, &QCreateImageThread::CreateImageSectorRead, &thread,
                     [&r](const QString& reading, const QString&) { r.reading << reading; }, direct);
}

// A record that reads from a file or a device node as it is.
std::unique_ptr<Drive> FileSource(const QString& path, const QString& name)
{
    auto d = std::make_unique<Drive>();
    d->dwDevicePathBytes = SetUtf16Field(d->DevicePath, sizeof d->DevicePath, path);
    d->dwNameBytes = SetUtf16Field(d->DisplayName, sizeof d->DisplayName, name);
    d->dwKind = 1;
    d->dwSectorSize = 512;
    return d;
}

JobRecord RunJob(QCreateImageThread& thread, const Drive* source, quint64 first, quint64 end, const QString& image)
{
    JobRecord r;
    Record(thread, r);
    App().m_pCurrentDrive = const_cast<Drive*>(source);
    thread.SetImagePaths(QString::number(first), QString::number(end));
    EXPECT_TRUE(thread.StartThread(image));
    thread.wait();
    App().m_pCurrentDrive = nullptr;
    EXPECT_EQ(App().bStopFlag, 0) << "the stop flag outlived the job";
    EXPECT_EQ(App().bBusy, 0);
    return r;
}

QByteArray FileBytes(const QString& path, qint64 offset, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(offset))
        return QByteArray();
    return f.read(size);
}

// A file of `sectors` sectors, each stamped with its number, so a misplaced
// sector cannot compare equal.
QString StampedFile(const TempDir& dir, const QString& name, int sectors)
{
    QByteArray data(sectors * 512, '\0');
    for (int i = 0; i < sectors; ++i) {
        const QByteArray tag = QByteArray::number(i).leftJustified(512, char('a' + i % 26));
        data.replace(i * 512, 512, tag);
    }
    QFile f(dir.file(name));
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return f.fileName();
}

bool CmpEqual(const QString& a, const QString& b, qint64 bytes, qint64 skipB)
{
    bool ok = false;
    RunHost("cmp", {"-n", QString::number(bytes), a, b, "0", QString::number(skipB)}, &ok);
    return ok;
}

// The trailer's fixed parts, checked byte by byte against the record.
void ExpectTrailerOf(const QString& image, const Drive& source, quint64 sectors, quint32 kind)
{
    ImageTrailer t;
    ASSERT_TRUE(ReadImageTrailer(image, &t));
    EXPECT_TRUE(HasImageSignature(t));
    // Packed fields are copied before the comparisons take references to them.
    EXPECT_EQ(quint64{t.qwSectorCount}, sectors);
    EXPECT_EQ(quint32{t.dwImageKind}, kind);
    EXPECT_EQ(quint32{t.dwSectorSize}, quint32{source.dwSectorSize});
    EXPECT_EQ(int{t.bFileSystem}, int{source.bFileSystem});
    EXPECT_EQ(int{t.bByteOrder}, 1);
    const QByteArray raw = FileBytes(image, QFileInfo(image).size() - 516, 516);
    ASSERT_EQ(raw.size(), 516);
    EXPECT_EQ(raw.mid(140, 43), QByteArray("MEDIAIMAGEUSINGCORVANEBRAMKINMACDATARECVRY", 43));
    EXPECT_EQ(raw.mid(182, 264), QByteArray(264, '\0'));
    EXPECT_EQ(raw.mid(12, 128), QByteArray(reinterpret_cast<const char*>(source.DisplayName), 128));
    quint64 leCount = 0;
    for (int i = 7; i >= 0; --i)
        leCount = leCount << 8 | quint8(raw[i]);
    EXPECT_EQ(leCount, sectors) << "the count is stored little-endian";
    QString date;
    for (int i = 451; i + 1 < 515 && (raw[i] || raw[i + 1]); i += 2)
        date += QChar(quint8(raw[i]) | quint8(raw[i + 1]) << 8);
    EXPECT_TRUE(QRegularExpression("^\\d{4}/\\d{1,2}/\\d{1,2} \\S+ \\d\\d:\\d\\d:\\d\\d$").match(date).hasMatch())
        << date.toStdString();
    EXPECT_EQ(raw.mid(451 + date.size() * 2, 64 - date.size() * 2), QByteArray(64 - date.size() * 2, '\0'));
    quint64 viaReader = 0;
    ASSERT_TRUE(ReadImageSectorCount(image, &viaReader));
    EXPECT_EQ(viaReader, sectors);
}

class ImagingJob : public ::testing::Test
{
protected:
    void TearDown() override
    {
        App().bStopFlag = 0;
        App().dwBadSectorCount = 0;
    }
    TempDir dir;
};

// A disk with an MBR, FAT32 and NTFS, attached as a loop device and listed
// the way the program lists the machine's disks.
TEST_F(ImagingJob, CopiesALoopDiskAndOneOfItsVolumesByteForByte)
{
    const QString backing = dir.file("disk.img");
    const QString made = MakePartitionedImage(backing, 48, "label: dos\nstart=2048, size=40960, type=c\nstart=43008, type=7\n");
    ASSERT_TRUE(made.isEmpty()) << made.toStdString();
    LoopDeviceLock lock;
    AttachedLoop loop(backing);
    ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();
    bool ok = false;
    RunHost("mkfs.fat", {"-F", "32", loop.node() + "p1"}, &ok);
    ASSERT_TRUE(ok) << "mkfs.fat is missing or failed";
    RunHost("mkntfs", {"-Q", "-F", "-L", "Data", loop.node() + "p2"}, &ok);
    ASSERT_TRUE(ok) << "mkntfs is missing or failed";

    QMutexLocker listLock(&DriveListLock());
    GetDisk();
    GetVol vol;
    vol.GetMainDriveVolumes();
    const Drive* disk = nullptr;
    const Drive* fat = nullptr;
    for (const Drive* d = pDriveListStart; d; d = d->pNext)
        if (d->dwParentId == 0 && d->llTotalBytes == 48u << 20)
            disk = d;
    ASSERT_NE(disk, nullptr) << "the loop disk is not listed";
    for (const Drive* d = pDriveListStart; d; d = d->pNext)
        if (d->dwParentId == disk->dwId && d->llStartSector * d->dwSectorSize == 2048u * 512)
            fat = d;
    ASSERT_NE(fat, nullptr) << "the FAT32 volume is not listed";

    const quint64 diskSectors = disk->llTotalBytes / 512;
    {
        TestImageThread thread;
        const QString image = dir.file("whole.dmg");
        const JobRecord r = RunJob(thread, disk, 0, diskSectors, image);
        EXPECT_EQ(r.success, 1);
        EXPECT_EQ(r.full + r.abort + r.fileError + r.bad, 0);
        EXPECT_EQ(QFileInfo(image).size(), qint64(diskSectors) * 512 + 516);
        EXPECT_TRUE(CmpEqual(image, backing, qint64(diskSectors) * 512, 0));
        ExpectTrailerOf(image, *disk, diskSectors, disk->bExternal ? kImageExternalDisk : kImageInternalDisk);
        EXPECT_EQ(r.values.back(), 6694u);
    }
    {
        TestImageThread thread;
        const QString image = dir.file("volume.dmg");
        const quint64 first = fat->llStartSector * fat->dwSectorSize / 512;
        const quint64 count = fat->llSectorCount * fat->dwSectorSize / 512;
        ASSERT_EQ(count, quint64{40960});
        const JobRecord r = RunJob(thread, fat, first, first + count, image);
        EXPECT_EQ(r.success, 1);
        EXPECT_EQ(QFileInfo(image).size(), qint64(count) * 512 + 516);
        EXPECT_TRUE(CmpEqual(image, backing, qint64(count) * 512, qint64(first) * 512));
        ExpectTrailerOf(image, *fat, count, fat->bSpecialMedia ? kImageSpecialVolume : kImageVolume);
        EXPECT_EQ(int{fat->bFileSystem}, 2) << "the trailer's file-system byte comes from a FAT record";
    }
    FreeDriveList();
}

// Sectors that cannot be read are written as zeros and counted; the step that
// met them sends no progress value of its own.
TEST_F(ImagingJob, UnreadableSectorsAreZeroFilledAndCounted)
{
    const QString source = StampedFile(dir, "source.bin", 20000);
    const auto drive = FileSource(source, "Stamped");
    const std::set<qint64> bad = {300, 301, 302};
    TestImageThread thread;
    thread.failRead = [&bad](qint64 sector, quint32 sectors) {
        for (qint64 b : bad)
            if (b >= sector && b < sector + sectors)
                return true;
        return false;
    };
    const QString image = dir.file("bad.dmg");
    const JobRecord r = RunJob(thread, drive.get(), 0, 20000, image);
    EXPECT_EQ(r.success, 1);
    EXPECT_EQ(r.bad, 3);
    EXPECT_EQ(App().dwBadSectorCount, 3u);
    const QByteArray copy = FileBytes(image, 0, 20000 * 512);
    QByteArray expected = FileBytes(source, 0, 20000 * 512);
    for (qint64 b : bad)
        expected.replace(b * 512, 512, QByteArray(512, '\0'));
    EXPECT_TRUE(copy == expected);
    // Steps of 3 sectors: step 100 holds the bad sectors, so value 101 is never sent.
    const std::set<quint64> sent(r.values.begin(), r.values.end());
    EXPECT_TRUE(sent.count(100) && sent.count(102));
    EXPECT_FALSE(sent.count(101));
    ExpectTrailerOf(image, *drive, 20000, kImageInternalDisk);
}

// Progress and texts of whole jobs, from /dev/zero into /dev/null.
TEST_F(ImagingJob, ProgressFollowsTheStepRules)
{
    const auto zero = FileSource("/dev/zero", "Zero");
    {
        QCreateImageThread thread;
        const JobRecord r = RunJob(thread, zero.get(), 0, 5000, "/dev/null");
        EXPECT_EQ(r.values, (std::vector<quint64>{0, 6695, 6695, 6694}));
        ASSERT_EQ(r.reading.size(), 2);
        EXPECT_EQ(r.reading[0], "Reading Sector 0 of 5000");
        EXPECT_EQ(r.reading[1], "Reading Sector 0 of  5000");
    }
    {
        QCreateImageThread thread;
        const JobRecord r = RunJob(thread, zero.get(), 0, 1000000, "/dev/null");
        std::vector<quint64> expected;
        for (quint64 v = 0; v <= 6613; ++v)
            expected.push_back(v);
        expected.push_back(6695);
        expected.push_back(6694);
        EXPECT_EQ(r.values, expected);
        EXPECT_EQ(r.success, 1);
    }
    {
        // An empty range: a trailer alone, values 0 and 6694.
        QCreateImageThread thread;
        const QString image = dir.file("empty.dmg");
        const JobRecord r = RunJob(thread, zero.get(), 10, 10, image);
        EXPECT_EQ(r.values, (std::vector<quint64>{0, 6694}));
        EXPECT_EQ(QFileInfo(image).size(), 516);
        ExpectTrailerOf(image, *zero, 0, kImageInternalDisk);
    }
}

TEST_F(ImagingJob, AStopEndsWithAPartialImageAndItsTrailer)
{
    const QString source = StampedFile(dir, "source.bin", 20000);
    const auto drive = FileSource(source, "Stamped");
    TestImageThread thread;
    thread.stopAtSector = 600;   // inside step 200 of 3-sector steps
    const QString image = dir.file("stopped.dmg");
    const JobRecord r = RunJob(thread, drive.get(), 0, 20000, image);
    EXPECT_EQ(r.abort, 1);
    EXPECT_EQ(r.success + r.full, 0);
    EXPECT_EQ(std::count(r.values.begin(), r.values.end(), 6694u), 0);
    EXPECT_EQ(QFileInfo(image).size(), 603 * 512 + 516);
    ExpectTrailerOf(image, *drive, 603, kImageInternalDisk);
    EXPECT_TRUE(CmpEqual(image, source, 603 * 512, 0));
}

// A destination that fills up ends with the warning and never with success.
TEST_F(ImagingJob, AFullDestinationIsReportedAndNotASuccess)
{
    const QString source = StampedFile(dir, "source.bin", 8192);   // 4 MiB
    const auto drive = FileSource(source, "Stamped");
    const QString small = dir.file("small");
    QDir().mkpath(small);
    ASSERT_EQ(::mount("tmpfs", small.toUtf8().constData(), "tmpfs", 0, "size=1m"), 0)
        << "mounting a small tmpfs needs root: " << std::strerror(errno);
    {
        QCreateImageThread thread;
        const JobRecord r = RunJob(thread, drive.get(), 0, 8192, small + "/full.dmg");
        EXPECT_EQ(r.full, 1);
        EXPECT_EQ(r.success, 0);
        EXPECT_TRUE(thread.DiskFull());
        ImageTrailer t;
        if (ReadImageTrailer(small + "/full.dmg", &t)) {
            EXPECT_FALSE(HasImageSignature(t));
        }
    }
    ::umount(small.toUtf8().constData());
}

TEST_F(ImagingJob, FailuresToOpenAreErrorsNotSuccesses)
{
    const QString source = StampedFile(dir, "source.bin", 16);
    const auto drive = FileSource(source, "Stamped");
    const auto missing = FileSource(dir.file("absent.bin"), "Gone");
    struct Case {
        const Drive* source;
        QString image;
    } cases[] = {
        {drive.get(), dir.file("no/such/folder/x.dmg")},
        {missing.get(), dir.file("y.dmg")},
    };
    for (const Case& c : cases) {
        QCreateImageThread thread;
        const JobRecord r = RunJob(thread, c.source, 0, 16, c.image);
        EXPECT_EQ(r.fileError, 1) << c.image.toStdString();
        EXPECT_EQ(r.success + r.full + r.abort, 0);
        EXPECT_FALSE(QFileInfo::exists(c.image)) << "nothing is written when the job cannot start";
    }
}

// A second start while a job runs neither starts a job nor leaves the stop
// flag raised for the program's next job.
TEST_F(ImagingJob, ALateStartLeavesTheStopFlagAlone)
{
    const auto zero = FileSource("/dev/zero", "Zero");
    TestImageThread thread;
    JobRecord r;
    Record(thread, r);
    ScopedValue<Drive*> current(App().m_pCurrentDrive, const_cast<Drive*>(zero.get()));
    thread.SetImagePaths("0", "400000");
    ASSERT_TRUE(thread.StartThread("/dev/null"));
    EXPECT_FALSE(thread.StartThread("/dev/null"));
    EXPECT_EQ(App().bStopFlag, 0);
    thread.wait();
    EXPECT_EQ(r.success, 1);
    EXPECT_EQ(App().bStopFlag, 0);
}

} // namespace
