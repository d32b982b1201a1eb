/*
 * Builds disks and volumes with real partitioning and formatting tools, turns them into images
 * with the imaging job, and checks that loading an image gives the volumes that independent
 * readers (mmls, fsstat, blkid, fls) see. The usual path is MakePartitionedImage, FormatInto,
 * ImageOf and Load, after which the volume records in the global drive list are compared. Some
 * tests wipe a boot sector before imaging, and some go on to run a file system scanner on the
 * loaded volume. The scans share state through App(), so flags and current drive are set before
 * and put back after. The remaining tests check trailers, image names and size texts from tables.
 */
#include "common/DriveList.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/exfat/CexFAT.h"
#include "recovery/engine/fs/fat/CDosPartition.h"
#include "recovery/engine/fs/ntfs/NTFileSys.h"
#include "recovery/engine/image/ImageCheck.h"
#include "recovery/engine/fs/ImageTrailer.h"
#include "recovery/engine/image/QCreateImageThread.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"
#include "TestSupport.h"
#include "../save/SaveTestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <vector>

namespace {

// A run of sectors, in the 512-byte units that mmls prints and the volume records use. The
// equality operator lets whole vectors of extents be compared in one EXPECT_EQ.
struct Extent {
    quint64 start = 0;
    quint64 count = 0;
    bool operator==(const Extent& o) const { return start == o.start && count == o.count; }
};

// Lets gtest print an extent as (2048,20480) in a failed comparison instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const Extent& e)
{
    return os << '(' << e.start << ',' << e.count << ')';
}

// Partition rows of mmls: (start, length) and description, Meta and
// unallocated rows left out.
struct MmlsRow {
    Extent extent;
    QString description;
};

std::vector<MmlsRow> MmlsRows(const QString& image)
{
    std::vector<MmlsRow> rows;
    // Matches a row such as "002:  000:000   0000002048   0000022527   0000020480   NTFS". The
    // slot in the second column must be numeric, which is what drops rows with "Meta" or dashes
    // there. The captures are slot, start, end, length and description.
    static const QRegularExpression line(
        QStringLiteral("^\\d+:\\s+(\\d+(?::\\d+)?)\\s+(\\d+)\\s+(\\d+)\\s+(\\d+)\\s*(.*)$"));
    for (const QString& l : HostToolOutput(QStringLiteral("mmls"), {image}).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(l.trimmed());
        // toULongLong reads base 10 by default, so the leading zeros of mmls do no harm:
        // 0000002048 is 2048.
        if (m.hasMatch())
            rows.push_back({{m.captured(2).toULongLong(), m.captured(4).toULongLong()}, m.captured(5).trimmed()});
    }
    return rows;
}

// Opening for reading and writing creates a missing file and keeps the content of an existing one,
// so this can both make a file and patch a few bytes. Writing past the end leaves a hole that
// reads as zeros. The function returns void because the ASSERT macros need that, and a failed one
// leaves only this function, not the calling test.
void WriteAt(const QString& path, qint64 offset, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.seek(offset) && f.write(bytes) == bytes.size()) << qPrintable(path);
}

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs a formatter on a file of `sectors` sectors and copies the volume into
// the disk file at `start`.
void FormatInto(const TempDir& dir, const QString& disk, quint64 start, quint64 sectors, const QString& tool,
                QStringList args, const std::function<void(const QString&)>& fill = {})
{
    // Named by start sector, so the volumes of one disk do not collide. A later call with the same
    // start reuses the name, which works because opening for writing only empties the file first.
    const QString vol = dir.file(QStringLiteral("vol-%1").arg(start));
    QFile f(vol);
    // The file gets its full size before formatting, since the formatter takes the size of the
    // volume from the file.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(qint64(sectors) * 512));
    f.close();
    // The tools expect the target as the last argument. args is a copy, so the caller's list does
    // not change.
    args << vol;
    bool ok = false;
    RunHost(tool, args, &ok);
    ASSERT_TRUE(ok) << qPrintable(tool) << " failed or is missing (scripts/setup-deps.sh installs it)";
    // Files are added while the volume is still a file of its own, so the tools in the callback
    // need no offset.
    if (fill)
        fill(vol);
    // The start is in sectors: 2048 becomes byte 2048 * 512 = 1,048,576 of the disk file.
    WriteAt(disk, qint64(start) * 512, ReadAll(vol));
}

// An image of the whole file made by the imaging job, as an external disk.
QString ImageOf(const QString& raw)
{
    // The job reads its source from the current drive of App(), so the raw file is dressed up as a
    // drive record with a path, a sector size and a total size.
    auto source = std::make_unique<Drive>();
    source->dwDevicePathBytes = SetUtf16Field(source->DevicePath, sizeof source->DevicePath, raw);
    source->dwNameBytes = SetUtf16Field(source->DisplayName, sizeof source->DisplayName, QStringLiteral("disk"));
    source->dwKind = 1;
    source->bExternal = 1;
    source->dwSectorSize = 512;
    source->llTotalBytes = quint64(QFile(raw).size());
    const QString image = raw + QStringLiteral(".dmg");
    QCreateImageThread job;
    App().m_pCurrentDrive = source.get();
    // The range is passed as decimal text in sectors: a file of 64 MiB gives "0" and "131072".
    job.SetImagePaths(QStringLiteral("0"), QString::number(source->llTotalBytes / 512));
    EXPECT_TRUE(job.StartThread(image));
    // The job runs on its own thread, so the image is complete only after this wait. The current
    // drive is cleared afterwards, because the record it points to is destroyed when this function
    // returns.
    job.wait();
    App().m_pCurrentDrive = nullptr;
    return image;
}

// Gives each test its own temporary folder and frees the global drive list after it. Load replaces
// that list, so record pointers from an earlier Load must not be used after the next one; a test
// that needs both copies the record first.
class ImageVolumes : public ::testing::Test
{
protected:
    void TearDown() override
    {
        QMutexLocker lock(&DriveListLock());
        // The current drive may still point into the list when a test ends early, so it is cleared
        // before the list is freed.
        App().m_pCurrentDrive = nullptr;
        FreeDriveList();
    }

    // Loads the image as the image list does and returns its volume records.
    std::vector<const Drive*> Load(const QString& image)
    {
        ImageTrailer t;
        EXPECT_EQ(CheckImage(image, &t), ImageCheck::Valid);
        const Drive* disk = ReplaceDriveListWithImage(image, t, true);
        EXPECT_TRUE(disk);
        std::vector<const Drive*> volumes;
        // The list holds the disk and its volumes together; a volume is recognised by a parent id
        // equal to the disk's id. The result keeps the list's order, on which the index-based
        // checks in the tests rely.
        for (const Drive* d = pDriveListStart; d; d = d->pNext)
            if (disk && d->dwParentId == disk->dwId)
                volumes.push_back(d);
        return volumes;
    }

    // Reduces the records to start and count so that they compare directly with what mmls reports.
    static std::vector<Extent> Extents(const std::vector<const Drive*>& volumes)
    {
        std::vector<Extent> e;
        for (const Drive* d : volumes)
            e.push_back({d->llStartSector, d->llSectorCount});
        return e;
    }

    TempDir dir;
};

// The file system name of a record, read no further than the size of its field.
QByteArray Tag(const Drive* d)
{
    return GetTextField(d->FileSystemName, sizeof d->FileSystemName);
}

// The volume name is UTF-16, and the record's byte count says how much of the field is in use.
QString Name(const Drive* d)
{
    return GetUtf16Field(d->VolumeName, sizeof d->VolumeName, d->dwNameBytes);
}

// Lays out two primary partitions and two logical ones in an extended partition, formats three of
// the four, and expects one volume for each at the position mmls gives.
TEST_F(ImageVolumes, MbrPrimariesAndLogicalsStartWhereMmlsSays)
{
    const QString raw = dir.file(QStringLiteral("mbr"));
    // Each script line is start, size and type, with an empty start meaning the next free place
    // and an empty size the rest. Type 5 is the extended partition, and the two lines after it
    // become logicals. The call returns an error text, empty on success.
    ASSERT_EQ(MakePartitionedImage(raw, 64, "label: dos\n2048,20480,c\n,20480,7\n,,5\n,10240,6\n,,7\n"), QString());
    const std::vector<MmlsRow> rows = MmlsRows(raw);
    // The extended partition and the partition tables are rows with a numeric slot too, so they
    // are filtered by description. Two primaries and two logicals remain.
    std::vector<Extent> expected;
    for (const MmlsRow& r : rows)
        if (!r.description.contains(QLatin1String("Extended")) && !r.description.contains(QLatin1String("Table"))
            && !r.description.contains(QLatin1String("Unallocated")))
            expected.push_back(r.extent);
    ASSERT_EQ(expected.size(), 4u);
    // Index 2, the type 6 logical, is left unformatted on purpose: its tag can only come from the
    // partition type.
    FormatInto(dir, raw, expected[0].start, expected[0].count, QStringLiteral("mkfs.fat"), {});
    FormatInto(dir, raw, expected[1].start, expected[1].count, QStringLiteral("mkfs.exfat"), {});
    FormatInto(dir, raw, expected[3].start, expected[3].count, QStringLiteral("mkntfs"),
               {QStringLiteral("-Q"), QStringLiteral("-F"), QStringLiteral("-q")});

    const std::vector<const Drive*> volumes = Load(ImageOf(raw));
    EXPECT_EQ(Extents(volumes), expected);
    ASSERT_EQ(volumes.size(), 4u);
    // Type 0x07 is told apart by the boot sector, a FAT volume named by its boot
    // sector's type as fsstat reads it (the unformatted one by the family);
    // MBR volumes are named by their order.
    const QString fsstat = HostToolOutput(QStringLiteral("fsstat"),
                                          {QStringLiteral("-o"), QString::number(expected[0].start), raw});
    // The partition has type 0x0c, a FAT32 type, while the formatter made a FAT16 volume of its 10
    // MiB. The FAT16 tag expected below therefore proves that the boot sector wins over the type.
    ASSERT_TRUE(fsstat.contains(QStringLiteral("File System Type: FAT16"))) << fsstat.toStdString();
    const QByteArray tags[] = {"FAT16", "ExFAT", "FAT", "NTFS"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Tag(volumes[i]), tags[i]) << i;
        EXPECT_EQ(Name(volumes[i]), QStringLiteral("Drive %1").arg(i + 1));
        // The scheme tells which map the volume came from: 3 here for MBR, and in the tests below
        // 2 for GPT, 1 for an Apple map and 0 for no map.
        EXPECT_EQ(volumes[i]->bScheme, 3);
        EXPECT_EQ(volumes[i]->dwFoundBySearch, 2u);   // read from an image's map
    }
}

// Puts four partitions on a GPT disk: an EFI system partition, basic data, HFS+ and APFS. Only the
// basic data one is formatted, so the two Apple tags must come from the type GUIDs.
TEST_F(ImageVolumes, GptAfterTheEfiPartitionStartsWhereMmlsSays)
{
    const QString raw = dir.file(QStringLiteral("gpt"));
    ASSERT_EQ(MakePartitionedImage(raw, 64,
                                   "label: gpt\n2048,8192,U\n,20480,EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n"
                                   ",8192,48465300-0000-11AA-AA11-00306543ECAC\n"
                                   ",8192,7C3457EF-0000-11AA-AA11-00306543ECAC\n"),
              QString());
    std::vector<Extent> partitions;
    // The script names no partition, so the partition rows of a GPT disk are the numeric ones with
    // an empty description.
    for (const MmlsRow& r : MmlsRows(raw))
        if (r.description.isEmpty())
            partitions.push_back(r.extent);
    ASSERT_EQ(partitions.size(), 4u);
    FormatInto(dir, raw, partitions[1].start, partitions[1].count, QStringLiteral("mkfs.exfat"), {});

    const std::vector<const Drive*> volumes = Load(ImageOf(raw));
    // The EFI system partition gives no volume.
    EXPECT_EQ(Extents(volumes), std::vector<Extent>(partitions.begin() + 1, partitions.end()));
    ASSERT_EQ(volumes.size(), 3u);
    EXPECT_EQ(Tag(volumes[0]), QByteArray("ExFAT"));
    EXPECT_EQ(Tag(volumes[1]), QByteArray("HFS+"));
    EXPECT_EQ(Tag(volumes[2]), QByteArray("APFS"));
    for (const Drive* v : volumes)
        EXPECT_EQ(v->bScheme, 2);
}

// Writes a small HFS+ disc with an Apple partition map and expects a volume for each Apple_HFS
// row.
TEST_F(ImageVolumes, AppleMapOfAnHfsPlusDiscStartsWhereMmlsSays)
{
    const QString src = dir.file(QStringLiteral("src"));
    ASSERT_TRUE(QDir().mkpath(src));
    WriteAt(src + QStringLiteral("/a.txt"), 0, "hello");
    const QString raw = dir.file(QStringLiteral("hfs.iso"));
    bool ok = false;
    // The map is written in 512-byte blocks, the same unit as the sectors compared below.
    RunHost(QStringLiteral("xorriso"), {"-as", "mkisofs", "-quiet", "-hfsplus", "-apm-block-size", "512", "-V",
                                        "HFSDATA", "-o", raw, src}, &ok);
    ASSERT_TRUE(ok) << "xorriso failed or is missing (scripts/setup-deps.sh installs it)";
    std::vector<Extent> expected;
    for (const MmlsRow& r : MmlsRows(raw))
        if (r.description.startsWith(QLatin1String("Apple_HFS")))
            expected.push_back(r.extent);
    // Without this, an image in which neither side finds a partition would compare as equal.
    ASSERT_FALSE(expected.empty());

    const std::vector<const Drive*> volumes = Load(ImageOf(raw));
    EXPECT_EQ(Extents(volumes), expected);
    for (const Drive* v : volumes) {
        EXPECT_EQ(Tag(v), QByteArray("HFS+"));
        EXPECT_EQ(v->bScheme, 1);
    }
}

// Disks that carry one volume from sector 0 and no map: the boot sector
// decides, and a disk without the boot signature is not taken for FAT32.
TEST_F(ImageVolumes, VolumesWithoutAMap)
{
    // The name is what the record should show: the label given to the formatter, or
    // "Untitled-ExFAT" where none was given. The first case forces FAT32 with -F 32 on a small
    // volume: 163,840 sectors at 8 per cluster make at most 20,480 clusters.
    struct Case {
        const char* file;
        const char* tool;
        QStringList args;
        QByteArray tag;
        QString name;
    } cases[] = {
        {"mkfs.fat", "mkfs.fat", {"-F", "32", "-s", "8", "-n", "DATA"}, "FAT32", QStringLiteral("DATA")},
        {"exfat-unlabelled", "mkfs.exfat", {}, "ExFAT", QStringLiteral("Untitled-ExFAT")},
        {"exfat-labelled", "mkfs.exfat", {"-L", "WALKEXFAT"}, "ExFAT", QStringLiteral("WALKEXFAT")},
        {"exfat-big-clusters", "mkfs.exfat", {"-c", "1M", "-L", "Fotos 2024"}, "ExFAT", QStringLiteral("Fotos 2024")},
        {"mkntfs", "mkntfs", {"-Q", "-F", "-q", "-L", "Docs"}, "NTFS", QStringLiteral("Docs")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString raw = dir.file(QString::fromLatin1(c.file));
        // The volume starts at sector 0 and fills the file: 80 * 2048 sectors of 512 bytes are 80
        // MiB.
        FormatInto(dir, raw, 0, 80 * 2048, QString::fromLatin1(c.tool), c.args);
        // The name the volume carries, as an independent reader sees it.
        bool probed = false;
        const QString label = RunHost("blkid", {"-p", "-o", "value", "-s", "LABEL", raw}, &probed);
        ASSERT_TRUE(probed || label.isEmpty()) << "blkid is missing";
        // The unlabelled volume has nothing to compare here, since its expected name is made up by
        // the program and not stored on disk.
        if (!label.isEmpty()) {
            EXPECT_EQ(label, c.name) << "the test's label is not what the formatter wrote";
        }
        const std::vector<const Drive*> volumes = Load(ImageOf(raw));
        ASSERT_EQ(volumes.size(), 1u);
        EXPECT_EQ(volumes[0]->llStartSector, 0u);
        EXPECT_EQ(Tag(volumes[0]), c.tag);
        EXPECT_EQ(Name(volumes[0]), c.name);
        EXPECT_EQ(volumes[0]->bScheme, 0);
    }
    // The FAT volume's size is its boot sector's total sectors: the whole file mkfs.fat filled.
    const std::vector<const Drive*> fat = Load(dir.file(QStringLiteral("mkfs.fat.dmg")));
    // This is the image the first pass of the loop left behind, loaded again: its name is the
    // case's file name plus ".dmg".
    ASSERT_EQ(fat.size(), 1u);
    EXPECT_EQ(fat[0]->llSectorCount, 80u * 2048);

    const QString blank = dir.file(QStringLiteral("blank"));
    // One MiB of 'x' has neither a partition map nor a boot signature, so loading its image must
    // give no volume.
    WriteAt(blank, 0, QByteArray(1 << 20, 'x'));
    EXPECT_TRUE(Load(ImageOf(blank)).empty());
}

// A quick scan of a FAT volume inside a disk image lists what fls lists at that offset.
TEST_F(ImageVolumes, QuickScanOfAFatVolumeInsideAnImageEqualsFls)
{
    const QString raw = dir.file(QStringLiteral("disk"));
    // A 24 MiB disk with one FAT16 partition from sector 2048 to the end: 24 * 2048 - 2048 =
    // 47,104 sectors.
    ASSERT_EQ(MakePartitionedImage(raw, 24, "label: dos\n2048,,6\n"), QString());
    FormatInto(dir, raw, 2048, 24 * 2048 - 2048, QStringLiteral("mkfs.fat"), {"-F", "16"}, [&](const QString& vol) {
        const QString a = dir.file(QStringLiteral("a.txt"));
        const QString b = dir.file(QStringLiteral("gone.txt"));
        WriteAt(a, 0, QByteArray(3000, 'a'));
        WriteAt(b, 0, QByteArray(5000, 'b'));
        bool ok = false;
        RunHost(QStringLiteral("mmd"), {"-i", vol, "::/docs"}, &ok);
        ASSERT_TRUE(ok) << "mtools is missing (scripts/setup-deps.sh installs it)";
        RunHost(QStringLiteral("mcopy"), {"-i", vol, a, "::/docs/"}, &ok);
        RunHost(QStringLiteral("mcopy"), {"-i", vol, b, "::/"}, &ok);
        // Deleting a file leaves its directory entry with the first byte overwritten, which gives
        // both fls and the scan a deleted file to list.
        RunHost(QStringLiteral("mdel"), {"-i", vol, "::/gone.txt"}, &ok);
    });
    const QString image = ImageOf(raw);
    std::vector<const Drive*> volumes = Load(image);
    ASSERT_EQ(volumes.size(), 1u);
    // Load returns pointers to const records, but the current drive needs a writable one. The
    // lookup by image path and start sector must find the very same record.
    Drive* fat = FindImageVolume(image, 2048);
    ASSERT_EQ(fat, volumes[0]);

    std::set<QString> expected;
    const QString fls = HostToolOutput(QStringLiteral("fls"), {"-r", "-p", "-o", "2048", image});
    for (const QString& line : fls.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString path = line.section(QLatin1Char('\t'), 1);
        // Names starting with '$' are entries fls makes up for the volume's own structures.
        // Deleted entries get a "* " prefix. fls shows the lost first letter of a deleted short
        // name as '_' while the scan has 'x', so _one.txt becomes "* xone.txt".
        if (!path.startsWith(QLatin1Char('$')))
            expected.insert((line.contains(QLatin1String(" * ")) ? QStringLiteral("* ") : QString())
                            + path.toLower().replace(QRegularExpression(QStringLiteral("(^|/)_")), QStringLiteral("\\1x")));
    }

    // The flags and the current drive have to be in place before the scan request is built from
    // App() and the scan is started.
    GlobalApp& app = App();
    app.bAllCategories = 1;
    app.bQuickScan = 1;
    app.m_pCurrentDrive = fat;
    ResultStore store;
    store.ResetScanState();
    {
        CDosPartition scanner;
        scanner.SetResultStore(&store);
        // The scanner gets its store first, then is reset, given the sector range and path to
        // scan, and started. The range runs from the volume's first sector to the one after its
        // last, counted from the start of the image's data.
        scanner.Reset();
        scanner.Initialize(App().ScanRequestFor(fat->llStartSector, fat->llStartSector + fat->llSectorCount, ImagePathOf(*fat), false));
        scanner.StartScan();
        std::set<QString> listed;
        // The first entry is the root folder itself; the files and folders follow it.
        const tagNTDIR* root = app.m_pEntryList;
        for (const tagNTDIR* e = root ? root->pNext : nullptr; e; e = e->pNext) {
            QString path = QString::fromUtf16(e->pName, ResultStore::NameLength(e->pName));
            // Adds the name of one parent folder, which is enough because this volume has a single
            // folder level, /docs.
            if (e->dwParentId != root->dwId)
                for (const tagNTDIR* f = root->pNext; f; f = f->pNext)
                    if (f->dwId == e->dwParentId && IsFolder(*f))
                        path = QString::fromUtf16(f->pName, ResultStore::NameLength(f->pName)) + QLatin1Char('/') + path;
            // Bit 0 of the flags marks a deleted entry, which gets the same prefix as in the
            // expected set.
            listed.insert(((e->bFlags & 0x01) ? QStringLiteral("* ") : QString()) + path.toLower());
        }
        EXPECT_EQ(listed, expected);
        // The entries are read before this cleanup and before the store's lists are cleared below.
        scanner.Cleanup();
    }
    store.ClearResultLists();
    store.ResetScanState();
    // App() outlives the test, so what was set for this scan is put back for the tests that
    // follow.
    app.bQuickScan = 0;
    app.m_pCurrentDrive = nullptr;
}

namespace {

// What fls lists of the allocated files and folders of the volume that fills
// an image: paths lower-cased, its metadata ("$...", the exFAT label entry)
// left out.
std::set<QString> AllocatedByFls(const QString& image)
{
    // The long format separates its columns by tabs: type and address, then the path, then times,
    // size and ids. A line with fewer than seven columns is not an entry, and " * " in the first
    // column marks a deleted one.
    std::set<QString> paths;
    const QString out = HostToolOutput(QStringLiteral("fls"), {"-r", "-p", "-l", image});
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() < 7 || f[0].contains(QLatin1String(" * ")) || f[1].startsWith(QLatin1Char('$'))
            || f[1].contains(QLatin1String("/$")) || f[1].endsWith(QLatin1String("(Volume Label Entry)")))
            continue;
        paths.insert(f[1].toLower());
    }
    return paths;
}

// The same of what the scan listed.
std::set<QString> AllocatedByScan()
{
    // Starts after the root entry and skips deleted entries (bit 0) and metadata, so the result
    // compares directly with AllocatedByFls. An empty list gives an empty set.
    std::set<QString> paths;
    const tagNTDIR* root = App().m_pEntryList;
    for (const tagNTDIR* e = root ? root->pNext : nullptr; e; e = e->pNext) {
        const QString path = ScannedVolume::EntryPath(e);
        if (!(e->bFlags & 0x01) && !path.startsWith(QLatin1Char('$')))
            paths.insert(path.toLower());
    }
    return paths;
}

} // namespace

// Volumes whose first sector was wiped: the copy their file system keeps of it
// lists them as their intact disks are listed, and the quick scan of the
// scanner their kind selects lists what fls lists on the intact volume.
TEST_F(ImageVolumes, VolumesWithAWipedFirstSectorAreListedByTheirBackups)
{
    // Each fixture comes with the file system code its record must carry and a factory for the
    // matching scanner, so every pass gets a new scanner.
    const struct {
        const char* fixture;
        quint8 fileSystem;
        std::function<std::unique_ptr<FileSysScanner>()> scanner;
    } cases[] = {
        {"fat32.img", 2, [] { return std::make_unique<CDosPartition>(); }},
        {"ntfs-tree.img", 4, [] { return std::make_unique<NTFileSys>(); }},
        {"exfat-4k.img", 3, [] { return std::make_unique<CexFAT>(); }},
    };
    GlobalApp& app = App();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        // Both volumes are copies, which leaves the fixture itself unchanged. The intact one
        // serves as reference for the record and for fls.
        const QString intact = dir.file(QStringLiteral("intact-") + QLatin1String(c.fixture));
        const QString wiped = dir.file(QLatin1String(c.fixture));
        ASSERT_TRUE(QFile::copy(FixturePath(QLatin1String(c.fixture)), intact));
        ASSERT_TRUE(QFile::copy(intact, wiped));
        WriteAt(wiped, 0, QByteArray(512, '\0'));
        const std::vector<const Drive*> intactVolumes = Load(ImageOf(intact));
        ASSERT_EQ(intactVolumes.size(), 1u);
        // Copied by value, because loading the wiped image below replaces the drive list that owns
        // the record.
        const Drive expected = *intactVolumes[0];
        const QString image = ImageOf(wiped);
        const std::vector<const Drive*> volumes = Load(image);
        ASSERT_EQ(volumes.size(), 1u);
        Drive* vol = FindImageVolume(image, 0);
        ASSERT_EQ(vol, volumes[0]);
        EXPECT_EQ(vol->bFileSystem, c.fileSystem);
        EXPECT_EQ(Tag(vol), Tag(&expected));
        EXPECT_EQ(Name(vol), Name(&expected));
        EXPECT_EQ(vol->llSectorCount, expected.llSectorCount);
        EXPECT_EQ(vol->wNtfsSectorsPerCluster, expected.wNtfsSectorsPerCluster);
        EXPECT_EQ(vol->llNtfsMftSector, expected.llNtfsMftSector);

        app.bAllCategories = 1;
        app.bQuickScan = 1;
        app.m_pCurrentDrive = vol;
        ResultStore store;
        store.ResetScanState();
        {
            const std::unique_ptr<FileSysScanner> scanner = c.scanner();
            scanner->SetResultStore(&store);
            scanner->Reset();
            scanner->Initialize(app.ScanRequestFor(0, vol->llSectorCount, ImagePathOf(*vol), false));
            scanner->StartScan();
            // The listing proves the quick path only if the scanner did not fall back to a deep
            // scan along the way.
            EXPECT_EQ(app.bDeepScan, 0) << "the quick scan turned into a deep scan";
            const std::set<QString> listed = AllocatedByScan();
            const std::set<QString> expectedPaths = AllocatedByFls(intact);
            // The difference is taken in both directions so that a failure names the paths.
            // set_difference needs sorted ranges, which std::set provides.
            QStringList missing, extra;
            std::set_difference(expectedPaths.begin(), expectedPaths.end(), listed.begin(), listed.end(), std::back_inserter(missing));
            std::set_difference(listed.begin(), listed.end(), expectedPaths.begin(), expectedPaths.end(), std::back_inserter(extra));
            EXPECT_TRUE(missing.isEmpty() && extra.isEmpty())
                << "missing: " << qPrintable(missing.join(QStringLiteral(" | "))) << "\nextra: " << qPrintable(extra.join(QStringLiteral(" | ")));
            // The scanner lets go of its data while the store still holds the results; only then
            // are the store's lists cleared.
            scanner->FreeScanData();
        }
        store.ClearResultLists();
        store.ResetScanState();
        // Both scan flags are cleared, so a deep scan in one pass cannot carry over into the next.
        app.bQuickScan = app.bDeepScan = 0;
        app.m_pCurrentDrive = nullptr;
    }
}

// Partitions whose boot sector was wiped: an MBR partition of the NTFS type
// and a GUID basic-data partition take the kind (and NTFS geometry) of the
// volume their backup boot sector describes, as their intact copies have it.
TEST_F(ImageVolumes, PartitionsWithAWipedBootSectorTakeTheirKindFromTheBackup)
{
    // In each case the partition type alone does not settle the file system: basic data covers
    // both exFAT and FAT32 here, and MBR type 7 is used for NTFS and exFAT alike.
    const struct {
        const char* what;
        QByteArray sfdisk;
        const char* tool;
        QStringList args;
        QByteArray tag;
    } cases[] = {
        {"MBR NTFS partition", "label: dos\n2048,,7\n", "mkntfs", {"-Q", "-F", "-q", "-L", "Docs"}, "NTFS"},
        {"GUID basic data, exFAT", "label: gpt\n2048,30720,EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n", "mkfs.exfat", {}, "ExFAT"},
        {"GUID basic data, FAT32", "label: gpt\n2048,30720,EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n", "mkfs.fat",
         {"-F", "32", "-s", "1"}, "FAT32"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString raw = dir.file(QStringLiteral("parted"));
        // All cases use the same file name, so the previous disk is removed before the next one is
        // partitioned.
        QFile::remove(raw);
        ASSERT_EQ(MakePartitionedImage(raw, 24, c.sfdisk), QString());
        const std::vector<MmlsRow> rows = MmlsRows(raw);
        ASSERT_FALSE(rows.empty());
        // The only partition is the last row, after any rows for the tables and free space.
        const Extent part = rows.back().extent;
        ASSERT_EQ(part.start, 2048u);
        FormatInto(dir, raw, part.start, part.count, QString::fromLatin1(c.tool), c.args);
        const std::vector<const Drive*> intact = Load(ImageOf(raw));
        ASSERT_EQ(intact.size(), 1u);
        // A copy again, since the second Load frees the list this record belongs to. The tag check
        // after it makes sure that the reference itself is right.
        const Drive expected = *intact[0];
        ASSERT_EQ(Tag(&expected), c.tag);
        // Clears only the first sector of the partition, at byte 1,048,576. The partition map and
        // the backup boot sector inside the volume stay as they were.
        WriteAt(raw, qint64(part.start) * 512, QByteArray(512, '\0'));
        const std::vector<const Drive*> wiped = Load(ImageOf(raw));
        ASSERT_EQ(wiped.size(), 1u);
        EXPECT_EQ(Tag(wiped[0]), c.tag);
        EXPECT_EQ(wiped[0]->bFileSystem, expected.bFileSystem);
        EXPECT_EQ(wiped[0]->llStartSector, expected.llStartSector);
        EXPECT_EQ(wiped[0]->llSectorCount, expected.llSectorCount);
        EXPECT_EQ(wiped[0]->wNtfsSectorsPerCluster, expected.wNtfsSectorsPerCluster);
        EXPECT_EQ(wiped[0]->llNtfsMftSector, expected.llNtfsMftSector);
    }
}

// The trailer rules: what the image test accepts, and the image record it gives.
TEST(ImageTrailerCheck, Table)
{
    TempDir dir;
    StoredDrive source{};
    source.dwKind = 1;
    source.bExternal = 1;
    source.dwSectorSize = 512;
    // The trailer counts 1000 sectors of 512 bytes, so 512,000 bytes of data must lie before it.
    const ImageTrailer base = BuildImageTrailer(source, 1000, QDateTime(QDate(2026, 3, 9), QTime(14, 7, 31)));
    // Builds the trailer a big-endian machine would write: the multi-byte numbers are swapped and
    // the byte-order mark is 0. The check must give the same result as for the plain trailer.
    auto bigEndian = [](ImageTrailer t) {
        t.qwSectorCount = qbswap(t.qwSectorCount);
        t.dwImageKind = qbswap(t.dwImageKind);
        t.dwSectorSize = qbswap(t.dwSectorSize);
        t.bByteOrder = 0;
        return t;
    };
    // Kind 9 counts in the sector size given in the trailer: 1000 sectors of 4096 bytes need
    // 4,096,000 bytes of data.
    ImageTrailer special = base;
    special.dwImageKind = kImageSpecialDisk;
    special.dwSectorSize = 4096;
    const ImageTrailer big = bigEndian(base);
    ImageTrailer changed = base;
    // Flips a single bit of the signature, which is enough for the image to be taken as foreign.
    changed.Signature[20] ^= 1;

    // The trailer is written after `at` bytes of image data (a hole).
    struct Case {
        // Two of the failing cases miss by size: 999 * 512 = 511,488 bytes are one sector short of
        // 512,000, and the kind 9 trailer needs 4,096,000 bytes but has 512,000. An empty file
        // name means that no file is written at all.
        const char* name;
        const char* file;
        qint64 at;
        QByteArray bytes;
        ImageCheck result;
        quint64 recordBytes;
        quint32 kind;
    } cases[] = {
        {"as written", "a.dmg", 512000, QByteArray((const char*)&base, 516), ImageCheck::Valid, 512000, 8},
        {"big-endian writer", "b.dmg", 512000, QByteArray((const char*)&big, 516), ImageCheck::Valid, 512000, 8},
        {"kind 9 counts its own sectors", "c.dmg", 4096000, QByteArray((const char*)&special, 516), ImageCheck::Valid,
         4096000, 9},
        {"upper-case suffix", "d.DMG", 512000, QByteArray((const char*)&base, 516), ImageCheck::Undefined, 0, 0},
        {"changed signature", "e.dmg", 512000, QByteArray((const char*)&changed, 516), ImageCheck::NotCreatedByUs, 0, 0},
        {"shorter than a trailer", "f.dmg", 0, QByteArray((const char*)&base, 515), ImageCheck::NotCreatedByUs, 0, 0},
        {"counts a sector more than the file holds", "g.dmg", 999 * 512, QByteArray((const char*)&base, 516),
         ImageCheck::Damaged, 0, 0},
        {"kind 9 counted in 512-byte units is not enough", "h.dmg", 512000, QByteArray((const char*)&special, 516),
         ImageCheck::Damaged, 0, 0},
        {"missing file", "", 0, QByteArray(), ImageCheck::Undefined, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.file[0] ? dir.file(QString::fromLatin1(c.file)) : dir.file(QStringLiteral("none.dmg"));
        if (c.file[0])
            WriteAt(path, c.at, c.bytes);
        ImageTrailer t;
        ASSERT_EQ(CheckImage(path, &t), c.result);
        if (c.result != ImageCheck::Valid)
            continue;
        // The record comes back as a raw pointer that the caller has to delete, hence the
        // unique_ptr.
        std::unique_ptr<Drive> record(MakeImageRecord(path, t, false));
        EXPECT_EQ(record->llTotalBytes, c.recordBytes);
        EXPECT_EQ(record->dwKind, c.kind);
        EXPECT_EQ(record->bSpecialMedia, c.kind == 9 ? 1 : 0);
        EXPECT_EQ(ImagePathOf(*record), path);
    }
    ImageTrailer t;
    EXPECT_EQ(CheckImage(QString(), &t), ImageCheck::EmptyPath);
}

// The name the create window gives an image is always one the image check
// takes, and a path no record could hold is refused for its length.
TEST(ImageNames, TheCreateWindowAndTheCheckAgree)
{
    TempDir dir;
    // A folder with ".dmg" in its name, for the case where only the folder carries the suffix.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("old.dmg")));
    StoredDrive source{};
    source.dwKind = 1;
    source.dwSectorSize = 512;
    const ImageTrailer trailer = BuildImageTrailer(source, 8, QDateTime(QDate(2026, 3, 9), QTime(14, 7, 31)));
    // A complete small image: eight zeroed sectors followed by a trailer that counts eight.
    const QByteArray image = QByteArray(8 * 512, 0) + QByteArray(reinterpret_cast<const char*>(&trailer), 516);
    struct Case {
        const char* chosen;
        const char* written;
    } cases[] = {
        {"disk", "disk.dmg"},
        {"disk.dmg", "disk.dmg"},
        {"disk.dmg.part", "disk.dmg.part"},   // a ".dmg" inside the name
        {"disk.dmgx", "disk.dmgx"},
        {"disk.DMG", "disk.DMG.dmg"},         // letter case counts
        {"old.dmg/disk", "old.dmg/disk.dmg"}, // a folder's ".dmg" does not
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        const QString chosen = dir.file(QString::fromLatin1(c.chosen));
        const QString written = ImagePathFor(chosen);
        EXPECT_EQ(written, dir.file(QString::fromLatin1(c.written)));
        WriteAt(written, 0, image);
        ImageTrailer t;
        EXPECT_EQ(CheckImage(written, &t), ImageCheck::Valid);
        // Where the name had to be changed, the same bytes under the chosen name must be refused,
        // which shows that the added suffix is needed and not just decoration.
        if (written != chosen) {
            WriteAt(chosen, 0, image);
            EXPECT_EQ(CheckImage(chosen, &t), ImageCheck::Undefined);
        }
    }
    for (const int units : {kMaxImagePathUnits, kMaxImagePathUnits + 1}) {
        // The 5 stands for the slash and ".dmg". With a folder path of 20 characters, a target of
        // 128 needs 103 letters: 20 + 1 + 103 + 4 = 128.
        const QString path = dir.file(QString(units - dir.path().size() - 5, QLatin1Char('n')) + ".dmg");
        ASSERT_EQ(path.size(), units);
        WriteAt(path, 0, image);
        ImageTrailer t;
        // The limit is written out as 128, so changing the constant makes this test fail. One unit
        // more gives PathTooLong although the file exists and its content is valid.
        EXPECT_EQ(CheckImage(path, &t), units <= 128 ? ImageCheck::Valid : ImageCheck::PathTooLong) << units;
    }
}

// The sectors a trailer counts must lie in the file before the trailer.
TEST(ImageTrailerCheck, CountFitsTheFile)
{
    ImageTrailer t{};
    t.dwImageKind = kImageExternalDisk;
    t.dwSectorSize = 512;
    ImageTrailer special = t;
    special.dwImageKind = kImageSpecialDisk;
    special.dwSectorSize = 4096;
    // The trailer's own 516 bytes count too, so even zero sectors need a file of 516. With the
    // largest count, a plain 64-bit product would wrap: (2^64 - 1) * 512 becomes 2^64 - 512, and
    // adding 516 gives 4, which would seem to fit. Such a count must still be refused.
    struct Case {
        const ImageTrailer* trailer;
        quint64 count;
        qint64 fileBytes;
        bool fits;
    } cases[] = {
        {&t, 1000, 1000 * 512 + 516, true},
        {&t, 1001, 1000 * 512 + 516, false},
        {&t, 0, 516, true},
        {&t, 0, 515, false},
        {&t, quint64(1) << 44, 1000 * 512 + 516, false},
        {&t, ~quint64(0), qint64(1) << 40, false},
        {&special, 1000, 1000 * 4096 + 516, true},
        {&special, 1000, 1000 * 4096 + 515, false},
    };
    for (const Case& c : cases) {
        // Works on a copy, because several cases share one trailer.
        ImageTrailer trailer = *c.trailer;
        trailer.qwSectorCount = c.count;
        EXPECT_EQ(TrailerFitsFile(trailer, c.fileBytes), c.fits) << c.count << " in " << c.fileBytes;
    }
}

// Makes two records from the same trailer, one asking for the file system tag and one not, and
// expects the tag only in the first. Codes 0 and 1 both give HFS+.
TEST(ImageRecord, VolumeImageTagComesFromTheTrailerOnlyWhenAsked)
{
    ImageTrailer t{};
    t.dwImageKind = kImageVolume;
    t.dwSectorSize = 512;
    struct Case {
        quint8 code;
        QByteArray tag;
    } cases[] = {{2, "FAT32"}, {3, "ExFAT"}, {4, "NTFS"}, {6, "APFS"}, {0, "HFS+"}, {1, "HFS+"}};
    for (const Case& c : cases) {
        t.bFileSystem = c.code;
        std::unique_ptr<Drive> tagged(MakeImageRecord(QStringLiteral("/x.dmg"), t, true));
        std::unique_ptr<Drive> plain(MakeImageRecord(QStringLiteral("/x.dmg"), t, false));
        EXPECT_EQ(GetTextField(tagged->FileSystemName, sizeof tagged->FileSystemName), c.tag);
        EXPECT_TRUE(GetTextField(plain->FileSystemName, sizeof plain->FileSystemName).isEmpty());
        // An HFS+ volume header lies 1024 bytes into the volume, which is sector 2 at 512 bytes;
        // the answer is the same for every code in the table.
        EXPECT_EQ(HfsStartSector(*tagged), 2u);
    }
}

// The second argument is the number of significant digits. Sizes divide by 1024, decimals after
// the second are cut and not rounded (999 / 1024 = 0.9756 gives 0.97), and trailing zeros are
// dropped. The last case is 1023.99 GB, which four digits round to 1024 without moving on to a
// larger unit.
TEST(ImageSizeText, EightAndFourDigits)
{
    struct Case {
        qint64 bytes;
        int digits;
        const char* text;
    } cases[] = {
        {0, 8, "0 KB"},         {512, 8, "0.5 KB"},          {999, 8, "0.97 KB"},
        {3158073, 8, "3.01 MB"}, {1073741824, 8, "1 GB"},     {1500000000, 8, "1.39 GB"},
        {1000, 4, "0.97 KB"},   {1572864, 4, "1.5 MB"},      {5000000000LL, 4, "4.65 GB"},
        {1099500890357LL, 4, "1024 GB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageSizeText(c.bytes, c.digits), QString::fromLatin1(c.text)) << c.bytes;
}

} // namespace
