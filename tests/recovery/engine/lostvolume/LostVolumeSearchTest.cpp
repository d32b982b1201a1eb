// Whole-disk searches of images whose partition table was wiped, checked
// against what mmls and fsstat said of the volumes before the wipe.
#include "recovery/engine/lostvolume/QSearchVolumeThread.h"

#include "common/Drive.h"
#include "common/DriveList.h"
#include "recovery/engine/app/GlobalApp.h"
#include "TestSupport.h"
#include "LostVolumeTestSupport.h"
#include "FailingSource.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSettings>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>

namespace {

struct Expected {
    QString kind;
    quint64 start = 0, length = 0, perCluster = 0, perFat = 0, fsTotal = 0;
};

std::vector<Expected> ReadExpectations(const QString& disk)
{
    std::vector<Expected> out;
    QFile f(FixturePath(QStringLiteral("lostvolume-%1.expect").arg(disk)));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> w = line.simplified().split(' ');
        if (w.size() != 6)
            continue;
        out.push_back({QString::fromLatin1(w[0]), w[1].toULongLong(), w[2].toULongLong(), w[3].toULongLong(),
                       w[4].toULongLong(), w[5].toULongLong()});
    }
    return out;
}

// One found record as the tests look at it.
struct Found {
    QString name;
    QByteArray tag;
    quint64 start, size;
    quint8 fileSystem, subtype, rebuilt;
    quint32 parent;
    quint32 sectorsPerFat, perCluster, lostCount;
    quint64 hfsStart;
    QByteArray sizeText;
};

class LostVolumeSearch : public ::testing::Test
{
protected:
    void SetUp() override { m_OldThreshold = App().dwSmallDiskThreshold; }

    void TearDown() override
    {
        App().dwSmallDiskThreshold = m_OldThreshold;
        App().m_pCurrentDrive = nullptr;
        App().bStopFlag = 0;
        FreeDrivesAndLostData();
    }

    // A whole-disk record for an image file, made current; its sector count.
    quint64 AddDisk(const QString& image) { return AddImageDisk(image)->llTotalBytes / 512; }

    // Runs one search to its end; what the end signal carried, -1 for an abort.
    int Search(quint64 sectors)
    {
        QSearchVolumeThread thread;
        std::atomic<int> result{-2};
        QObject::connect(&thread, &QSearchVolumeThread::ShowSearchVolTreeCompleted, &thread,
                         [&](uint n) { result = int(n); }, Qt::DirectConnection);
        QObject::connect(&thread, &QSearchVolumeThread::ShowSearchVolTreeAborted, &thread,
                         [&](uint) { result = -1; }, Qt::DirectConnection);
        thread.StartThread(sectors);
        thread.wait();
        return result;
    }

    static std::vector<Found> FoundRecords()
    {
        std::vector<Found> out;
        QMutexLocker lock(&DriveListLock());
        for (const Drive* d = pDriveListStart; d; d = d->pNext)
            if (d->dwFoundBySearch == 1)
                out.push_back({GetUtf16Field(d->DisplayName, 256, d->dwNameBytes),
                               GetTextField(d->FileSystemName, sizeof d->FileSystemName), d->llStartSector,
                               d->llSectorCount, d->bFileSystem, d->bPartitionType, d->bRebuiltBootData,
                               d->dwParentId, d->fatGeometry.dwSectorsPerFat, d->fatGeometry.bSectorsPerCluster,
                               d->dwLostDataCount, HfsStartSector(*d),
                               GetTextField(d->SizeText, sizeof d->SizeText)});
        return out;
    }

    SmallDisksShown m_SmallDisks;
    qint32 m_OldThreshold = 0;
};

// What the record of a volume must say, by the recognition rules, from the
// figures the independent tools gave.
void CheckVolume(const Expected& e, const Found& f, quint64 disk)
{
    SCOPED_TRACE(e.kind.toStdString() + " at " + std::to_string(e.start));
    if (e.kind.startsWith(QLatin1String("fat"))) {
        const bool fat32 = e.kind == QLatin1String("fat32");
        // Named by the FAT type, as fsstat names it.
        EXPECT_EQ(f.tag, e.kind.left(5).toUpper().toLatin1());
        EXPECT_EQ(f.fileSystem, 2);
        EXPECT_EQ(f.subtype, fat32 ? 2 : e.kind == QLatin1String("fat12") ? 0 : 1);
        // Found by its boot sector: the volume's own sector count, as fsstat
        // gives it, but no further than the disk's end.
        if (e.kind == QLatin1String("fat16r")) {
            // Rebuilt from its folders: both FATs found, so one record, sized by its FAT.
            EXPECT_EQ(f.rebuilt, 1);
            EXPECT_EQ(f.sectorsPerFat, e.perFat);
            EXPECT_EQ(f.perCluster, e.perCluster);
            EXPECT_EQ(f.lostCount, 6u);
            EXPECT_TRUE(f.name.startsWith(QLatin1String("Advance Volume ")));
            EXPECT_EQ(f.size, 256 * e.perCluster * e.perFat);
        } else {
            EXPECT_EQ(f.rebuilt, 0);
            EXPECT_EQ(f.size, std::min(e.fsTotal, disk - e.start));
        }
    } else if (e.kind == QLatin1String("ntfs") || e.kind == QLatin1String("ntfsmft")) {
        EXPECT_EQ(f.tag, QByteArray("NTFS"));
        EXPECT_EQ(f.fileSystem, 4);
        EXPECT_EQ(f.subtype, 7);
        const bool rebuilt = e.kind == QLatin1String("ntfsmft");
        EXPECT_EQ(f.rebuilt, rebuilt ? 1 : 0);
        EXPECT_EQ(f.size, rebuilt ? disk - e.start : e.fsTotal);
        EXPECT_TRUE(f.name.startsWith(rebuilt ? QLatin1String("Advance Volume ") : QLatin1String("Lost Volume ")));
    } else if (e.kind == QLatin1String("exfat")) {
        EXPECT_EQ(f.tag, QByteArray("ExFAT"));
        EXPECT_EQ(f.fileSystem, 3);
        EXPECT_EQ(f.subtype, 3);
        EXPECT_EQ(f.size, e.fsTotal);
        // The volume's own length in its size text, not its cluster heap's.
        EXPECT_EQ(f.sizeText, QString::number(double(e.fsTotal * 512) / (1 << 20), 'g', 8).toLatin1() + " MB");
    } else if (e.kind == QLatin1String("hfsplus")) {
        EXPECT_EQ(f.tag, QByteArray("HFS+"));
        EXPECT_EQ(f.fileSystem, 0);
        EXPECT_EQ(f.size, e.fsTotal);
        EXPECT_EQ(f.size, e.length);
    } else if (e.kind == QLatin1String("hfs")) {
        EXPECT_EQ(f.tag, QByteArray("HFS"));
        EXPECT_EQ(f.fileSystem, 1);
        EXPECT_EQ(f.name, QStringLiteral("Lost HFS"));
        EXPECT_EQ(f.hfsStart, e.start);
        EXPECT_EQ(f.size, e.fsTotal);
    } else {
        ADD_FAILURE() << "unknown kind";
    }
}

TEST_F(LostVolumeSearch, FindsEveryVolumeWhereTheToolsSawIt)
{
    for (const char* disk : {"mbr", "gpt", "backup", "tail", "rebuild", "hfs", "small"}) {
        SCOPED_TRACE(disk);
        const std::vector<Expected> expected = ReadExpectations(QString::fromLatin1(disk));
        ASSERT_FALSE(expected.empty()) << "no expectations: run the fixtures";
        const quint64 sectors = AddDisk(FixturePath(QStringLiteral("lostvolume-%1.img").arg(disk)));
        const quint32 parent = App().m_pCurrentDrive->dwId;
        EXPECT_EQ(Search(sectors), int(expected.size()));
        const std::vector<Found> found = FoundRecords();
        EXPECT_EQ(found.size(), expected.size());
        for (const Expected& e : expected) {
            // A classic HFS volume starts, for the search, at its allocation-block area.
            const quint64 start = e.kind == QLatin1String("hfs") ? e.start + e.perFat : e.start;
            const auto it = std::find_if(found.begin(), found.end(), [&](const Found& f) { return f.start == start; });
            std::string seen;
            for (const Found& f : found)
                seen += " " + f.tag.toStdString() + "@" + std::to_string(f.start) + "+" + std::to_string(f.size);
            ASSERT_NE(it, found.end()) << e.kind.toStdString() << " at " << e.start << " not found; found" << seen;
            EXPECT_EQ(it->parent, parent);
            CheckVolume(e, *it, sectors);
        }
        // A second search of the same disk records nothing again.
        EXPECT_EQ(Search(sectors), 0);
        EXPECT_EQ(FoundRecords().size(), expected.size());
        TearDown();
        SetUp();
    }
}

// An exFAT volume of 4 KiB sectors (mkfs.exfat, 64 MiB) at sector 2,048 of a
// disk without a map: its length field counts 4 KiB sectors, so the record
// spans 131,072 of the search's 512-byte sectors and says "64 MB".
TEST_F(LostVolumeSearch, AnExFatVolumeOfFourKibSectorsIsListedWithItsWholeLength)
{
    const QByteArray volume = ExistingFileContents(FixturePath(QStringLiteral("exfat-4kn.img")));
    ASSERT_EQ(volume.size(), 64 << 20);
    ASSERT_EQ(quint8(volume[108]), 12) << "the fixture's sectors are 4 KiB";
    TempDir dir;
    const QString image = dir.file(QStringLiteral("disk.img"));
    {
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(80 << 20) && f.seek(2048 * 512)
                    && f.write(volume) == volume.size());
    }
    const quint64 sectors = AddDisk(image);
    ASSERT_GE(Search(sectors), 1);
    const std::vector<Found> found = FoundRecords();
    const auto it = std::find_if(found.begin(), found.end(), [](const Found& f) { return f.start == 2048; });
    ASSERT_NE(it, found.end());
    EXPECT_EQ(it->tag, QByteArray("ExFAT"));
    EXPECT_EQ(it->size, quint64(64 << 20) / 512);
    EXPECT_EQ(it->sizeText, QByteArray("64 MB"));
}

TEST_F(LostVolumeSearch, NumbersNamesInTheOrderFound)
{
    const quint64 sectors = AddDisk(FixturePath(QStringLiteral("lostvolume-mbr.img")));
    ASSERT_EQ(Search(sectors), 4);
    std::vector<Found> found = FoundRecords();
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.start < b.start; });
    for (size_t i = 0; i < found.size(); ++i)
        EXPECT_EQ(found[i].name, QStringLiteral("Lost Volume %1").arg(i + 1));
}

TEST_F(LostVolumeSearch, SmallDiskRuleHidesVolumesOfAtMostTheThreshold)
{
    QSettings(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo")).setValue(QStringLiteral("HideSmallDisk"), true);
    const std::vector<Expected> expected = ReadExpectations(QStringLiteral("mbr"));
    const auto exfat = std::find_if(expected.begin(), expected.end(),
                                    [](const Expected& e) { return e.kind == QLatin1String("exfat"); });
    ASSERT_NE(exfat, expected.end());
    App().dwSmallDiskThreshold = qint32(exfat->fsTotal);
    const quint64 sectors = AddDisk(FixturePath(QStringLiteral("lostvolume-mbr.img")));
    Search(sectors);
    // exFAT sits at the threshold and NTFS's boot-sector reading below it; both
    // FAT volumes are larger. The NTFS master file table's record still names its
    // volume, sized to the disk's end, which is far above the threshold.
    std::map<QByteArray, quint8> rebuiltByTag;
    for (const Found& f : FoundRecords())
        rebuiltByTag[f.tag] = f.rebuilt;
    EXPECT_EQ(rebuiltByTag, (std::map<QByteArray, quint8>{{"FAT16", 0}, {"FAT32", 0}, {"NTFS", 1}}));
}

TEST_F(LostVolumeSearch, StopAskedBeforeTheStartAbortsWithNothing)
{
    const quint64 sectors = AddDisk(FixturePath(QStringLiteral("lostvolume-mbr.img")));
    App().bStopFlag = 1;
    QSearchVolumeThread made;   // a new thread keeps the stop already asked for
    EXPECT_EQ(App().bStopFlag.load(), 1);
    EXPECT_EQ(Search(sectors), -1);
    EXPECT_TRUE(FoundRecords().empty());
    EXPECT_EQ(App().bStopFlag.load(), 0);
}

// A disk whose every read fails gives the pass nothing to examine; Stop still
// ends the search at once instead of after every chunk of the disk.
TEST_F(LostVolumeSearch, StopEndsASearchWhoseEveryReadFails)
{
    TempDir dir;
    QFile backing(dir.file(QStringLiteral("dead.img")));
    ASSERT_TRUE(backing.open(QIODevice::WriteOnly) && backing.resize(qint64(1) << 40));
    backing.close();
    FailingSource source(backing.fileName(), [](quint64) { return true; });
    ASSERT_FALSE(source.path().isEmpty()) << source.error().toStdString();
    const quint64 sectors = AddDisk(source.path());
    QSearchVolumeThread thread;
    thread.StartThread(sectors);
    ASSERT_TRUE(source.WaitForFailedReads(3, 60000)) << "the search never read the disk";
    QElapsedTimer sinceStop;
    sinceStop.start();
    App().bStopFlag = 1;
    ASSERT_TRUE(thread.wait(QDeadlineTimer(60000)));
    EXPECT_LT(sinceStop.elapsed(), 1000);
    EXPECT_TRUE(FoundRecords().empty());
}

TEST_F(LostVolumeSearch, UnreadableSourceCompletesWithNothing)
{
    TempDir dir;
    auto* d = new Drive();
    d->dwDevicePathBytes = SetUtf16Field(d->DevicePath, sizeof d->DevicePath, dir.file(QStringLiteral("gone.img")));
    d->llTotalBytes = 1 << 30;
    {
        QMutexLocker lock(&DriveListLock());
        d->dwId = dwGlobalId++;
        AppendToDriveList(d);
    }
    App().m_pCurrentDrive = d;
    EXPECT_EQ(Search(d->llTotalBytes / 512), 0);
    EXPECT_TRUE(FoundRecords().empty());
}

} // namespace
