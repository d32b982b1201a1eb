// FAT volumes whose boot sector and partition map are gone: the lost-volume
// search finds them by their folders and FATs, and their scan lists what fls
// lists of the intact volume and carves the deleted picture whole.
#include "FatTestVolume.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "../AppFlags.h"
#include "../carving/CarvingPass.h"
#include "../../lostvolume/LostVolumeTestSupport.h"

#include "common/Drive.h"
#include "common/DriveList.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/lostvolume/QSearchVolumeThread.h"
#include "recovery/engine/results/ResultStore.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <gtest/gtest.h>

namespace {

// Start sector of the volume; it must stay equal to the start= value of the partition script in
// MakeDisk.
constexpr quint64 kVolumeStart = 2048;

// One line of name and kind per entry. The map keeps its keys sorted, so equal listings give equal
// text and a mismatch shows the lines that differ.
std::string Lines(const QMap<QString, QString>& listing)
{
    QStringList lines;
    for (auto it = listing.cbegin(); it != listing.cend(); ++it)
        lines << it.key() + QLatin1Char(' ') + it.value();
    return lines.join(QLatin1Char('\n')).toStdString();
}

// A file written into the volume by mcopy.
void Copy(const QString& image, const QString& from, const QString& to)
{
    bool ok = false;
    RunHost(QStringLiteral("mcopy"), {QStringLiteral("-i"), image, from, to}, &ok);
    // ASSERT returns from this helper alone: the test is marked failed, but MakeDisk goes on to
    // its next step.
    ASSERT_TRUE(ok) << "mcopy (mtools) is needed";
}

class FatFoundVolume : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mtools then skips its consistency checks, which could refuse the unaligned geometries
        // made here.
        qputenv("MTOOLS_SKIP_CHECK", "1");
        SetScanFlags(false, true);
        store.ResetScanState();
        fs.SetResultStore(&store);
    }
    void TearDown() override
    {
        // Also runs when an ASSERT leaves the test in mid-loop, before the cleanup at the loop's
        // end.
        fs.Cleanup();
        store.ClearResultLists();
        store.ResetScanState();
        ClearScanFlags();
        FreeDrivesAndLostData();
    }

    // The volume (mkfs.fat with the arguments, then its files) kept intact as
    // volume.img (five folders: the search rebuilds a volume from four or
    // more), and laid at kVolumeStart of a disk whose map and whose
    // volume's boot sector are then wiped; the disk's path.
    QString MakeDisk(const QStringList& mkfsArgs)
    {
        const QString volume = dir.file(QStringLiteral("volume.img"));
        if (!MakeFormattedImage(volume, 24, QStringLiteral("mkfs.fat"), mkfsArgs))
            return QString();
        WriteBytes(dir.file(QStringLiteral("README.TXT")), "read me first\r\n");
        // 6,300 bytes: a chain of four 2,048-byte clusters on the FAT16 volume, but a single
        // 8,192-byte cluster on the FAT12 one.
        WriteBytes(dir.file(QStringLiteral("NOTES.TXT")), QByteArray("notes of the folder\r\n").repeated(300));
        WriteBytes(dir.file(QStringLiteral("LETTER.TXT")), "a letter kept two folders down\r\n");
        bool ok = false;
        RunHost(QStringLiteral("mmd"), {QStringLiteral("-i"), volume, QStringLiteral("::/DOCS"),
                                        QStringLiteral("::/DOCS/OLD"), QStringLiteral("::/PICS"),
                                        QStringLiteral("::/ARCHIVE"), QStringLiteral("::/ARCHIVE/2019")},
                &ok);
        if (!ok)
            return QString();
        Copy(volume, dir.file(QStringLiteral("README.TXT")), QStringLiteral("::/"));
        Copy(volume, dir.file(QStringLiteral("NOTES.TXT")), QStringLiteral("::/DOCS/"));
        Copy(volume, dir.file(QStringLiteral("LETTER.TXT")), QStringLiteral("::/DOCS/OLD/"));
        // Copied last and deleted at once, so no later file can take the freed clusters; mdel
        // frees the chain but leaves the picture's bytes in place.
        Copy(volume, FixturePath(QStringLiteral("ntfs-deep-sample.jpg")), QStringLiteral("::/PHOTO.JPG"));
        RunHost(QStringLiteral("mdel"), {QStringLiteral("-i"), volume, QStringLiteral("::/PHOTO.JPG")}, &ok);
        if (!ok)
            return QString();
        const QString disk = dir.file(QStringLiteral("disk.img"));
        const QString made = MakePartitionedImage(disk, 32, "label: dos\nstart=2048, type=6\n");
        EXPECT_TRUE(made.isEmpty()) << made.toStdString();
        QByteArray bytes = ExistingFileContents(disk);
        const QByteArray fat = ExistingFileContents(volume);
        // Equal lengths make replace overwrite in place. The volume's boot sector is wiped after
        // this copy, which would bring it back; with one reserved sector the FAT starts right
        // behind it and stays whole.
        bytes.replace(qsizetype(kVolumeStart * 512), fat.size(), fat);
        bytes.replace(0, 512, QByteArray(512, '\0'));
        bytes.replace(qsizetype(kVolumeStart * 512), 512, QByteArray(512, '\0'));
        WriteBytes(disk, bytes);
        return disk;
    }

    // The search of the whole disk; the volume it rebuilt at kVolumeStart, made current.
    Drive* FindVolume(const QString& disk)
    {
        auto* d = new Drive();
        d->dwDevicePathBytes = SetUtf16Field(d->DevicePath, sizeof d->DevicePath, disk);
        d->llTotalBytes = quint64(QFileInfo(disk).size());
        d->dwSectorSize = 512;
        {
            // The id and the list entry are made under one lock, which is released before the
            // search: wait() below would hang if the search thread needed it.
            QMutexLocker lock(&DriveListLock());
            d->dwId = dwGlobalId++;
            AppendToDriveList(d);
        }
        App().m_pCurrentDrive = d;
        QSearchVolumeThread search;
        search.StartThread(d->llTotalBytes / 512);
        search.wait();
        QMutexLocker lock(&DriveListLock());
        // The list also holds the disk itself, so a match must come from the search, have rebuilt
        // boot data and start at sector 2048. The caller uses the pointer after the lock is gone,
        // up to FreeDrivesAndLostData.
        for (Drive* r = pDriveListStart; r; r = r->pNext)
            if (r->dwFoundBySearch == 1 && r->bRebuiltBootData == 1 && r->llStartSector == kVolumeStart) {
                App().m_pCurrentDrive = r;
                return r;
            }
        App().m_pCurrentDrive = nullptr;
        return nullptr;
    }

    // Members are destroyed in reverse order: fs, which was given a pointer to store, goes before
    // it, and the image files in dir outlast both.
    SmallDisksShown smallDisks;
    ShippedTypesSelection shipped;
    TempDir dir;
    ResultStore store;
    CDosPartition fs;
};

TEST_F(FatFoundVolume, ScanListsTheRootNamesTheFoldersAndCarvesFreeClusters)
{
    // -a turns alignment off and -R 1 leaves the boot sector as the one reserved sector. -s 4
    // gives 2,048-byte clusters, -s 16 gives 8,192-byte ones, few enough for FAT12.
    const struct {
        const char* what;
        QStringList mkfs;
    } cases[] = {
        {"FAT16", {QStringLiteral("-F"), QStringLiteral("16"), QStringLiteral("-a"), QStringLiteral("-R"),
                   QStringLiteral("1"), QStringLiteral("-s"), QStringLiteral("4")}},
        {"FAT12", {QStringLiteral("-F"), QStringLiteral("12"), QStringLiteral("-a"), QStringLiteral("-R"),
                   QStringLiteral("1"), QStringLiteral("-s"), QStringLiteral("16")}},
    };
    const QByteArray jpeg = ExistingFileContents(FixturePath(QStringLiteral("ntfs-deep-sample.jpg")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString disk = MakeDisk(c.mkfs);
        ASSERT_FALSE(disk.isEmpty()) << "mkfs.fat and mtools are needed";
        const QMap<QString, QString> expected = Kinds(FatFlsListing(dir.file(QStringLiteral("volume.img"))), true);
        ASSERT_TRUE(expected.contains(QStringLiteral("readme.txt"))) << qPrintable(QStringList(expected.keys()).join(' '));
        const Drive* found = FindVolume(disk);
        ASSERT_NE(found, nullptr) << "the search did not rebuild the volume";
        const quint32 folders = found->dwLostDataCount;
        ASSERT_GE(folders, 4u);

        // One reader serves both passes, so it is reset before Initialize takes the request for
        // the drive that FindVolume made current.
        store.ResetScanState();
        fs.Cleanup();
        fs.Reset();
        fs.Initialize(App().CurrentScanRequest());
        fs.StartScan();

        const QMap<QString, FatListed> ours = FatResultListing();
        QMap<QString, QString> listed;
        QList<FatListed> carved;
        // fls lists no carved files, so entries under "raw data" are kept apart and judged by
        // content.
        for (auto it = ours.cbegin(); it != ours.cend(); ++it) {
            if (it.key().startsWith(QStringLiteral("raw data")))
                carved << *it;
            else
                listed.insert(it.key(), it->kind);
        }
        EXPECT_EQ(Lines(listed), Lines(expected));
        const auto whole = std::find_if(carved.begin(), carved.end(), [&](const FatListed& e) {
            // Marked deleted in a copy so that it is read as a run from its first cluster, as mdel
            // has freed the FAT chain. Comparing sizes first spares reading the other carved
            // files.
            FatListed run = e;
            run.deleted = true;
            return e.size == quint64(jpeg.size()) && ReadEntryBytes(fs, run) == jpeg;
        });
        EXPECT_NE(whole, carved.end()) << "the deleted picture is carved whole";

        fs.Cleanup();
        store.ClearResultLists();
        // Cleared before the drives are freed, so that it does not point at freed memory when the
        // next pass begins.
        App().m_pCurrentDrive = nullptr;
        FreeDrivesAndLostData();
    }
}

} // namespace
