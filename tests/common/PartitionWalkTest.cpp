// The partition-map walk over images made by the system's own tools, checked
// against mmls where it reads the same map.
#include "PartitionTestSupport.h"
#include "TestSupport.h"
#include "common/FileSystemCodes.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

quint64 FileSectors(const QString& path)
{
    return static_cast<quint64>(QFileInfo(path).size()) / 512;
}

// Every partition mmls lists, except those the walk leaves out on purpose,
// appears with the same start and length, in the same order.
void ExpectSameAsMmls(const QString& path, const QList<FoundVolume>& found,
                      const QStringList& leftOut = {})
{
    QList<MmlsPartition> expected;
    for (const MmlsPartition& p : MmlsPartitions(path))
        if (!leftOut.contains(p.description))
            expected << p;
    ASSERT_EQ(found.size(), expected.size());
    for (int i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].start, expected[i].start) << "volume " << i;
        EXPECT_EQ(found[i].sectors, expected[i].length) << "volume " << i;
    }
}

} // namespace

TEST(PartitionWalk, MbrWithExtendedChainMatchesMmls)
{
    const QString img = FixturePath(QStringLiteral("mbr.img"));
    const QList<FoundVolume> v = WalkImage(img);
    ExpectSameAsMmls(img, v);
    ASSERT_EQ(v.size(), 4);
    struct Want { const char* fs; quint8 code; quint8 type; const char* name; };
    // FAT volumes are named by their boot sectors (fsstat: FAT32 and FAT16), not the map's type bytes.
    const Want want[] = {{"FAT32", 2, 0x0C, "Drive 1"}, {"NTFS", 4, 0x07, "Drive 2"},
                         {"FAT16", 2, 0x06, "Drive 3"}, {"ExFAT", 3, 3, "Drive 4"}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].fileSystem, QLatin1String(want[i].fs)) << i;
        EXPECT_EQ(v[i].fsCode, want[i].code) << i;
        EXPECT_EQ(v[i].partitionType, want[i].type) << i;
        EXPECT_EQ(v[i].name, QLatin1String(want[i].name)) << i;
        EXPECT_EQ(v[i].display, v[i].name) << i;
        EXPECT_EQ(v[i].scheme, 3) << i;
    }
}

TEST(PartitionWalk, GptFromEfiListsDataVolumesOnly)
{
    const QString img = FixturePath(QStringLiteral("gpt.img"));
    const QList<FoundVolume> v = WalkImage(img);
    // The EFI system partition, the booter and the APFS container are not volumes here.
    ExpectSameAsMmls(img, v, {QStringLiteral("EFI System"), QStringLiteral("Booter"),
                              QStringLiteral("Container")});
    ASSERT_EQ(v.size(), 4);
    EXPECT_EQ(v[0].name, QLatin1String("DATAFAT"));
    EXPECT_EQ(v[0].fileSystem, QLatin1String("FAT16"));   // from the boot sector's text
    EXPECT_EQ(v[0].partitionType, 4);
    EXPECT_EQ(v[1].fileSystem, QLatin1String("ExFAT"));
    EXPECT_EQ(v[2].name, QLatin1String("MacHD"));
    EXPECT_EQ(v[2].fileSystem, QLatin1String("HFS+"));    // named by its type
    EXPECT_EQ(v[3].fileSystem, QLatin1String(""));        // an empty Linux partition: tagged nothing
    EXPECT_EQ(v[3].fsCode, kDriveUnnamed);
    for (const FoundVolume& f : v)
        EXPECT_EQ(f.scheme, 2);
}

TEST(PartitionWalk, GptStartingWithDataListsEntryZero)
{
    const QString img = FixturePath(QStringLiteral("gpt-basic-first.img"));
    const QList<FoundVolume> v = WalkImage(img);
    ExpectSameAsMmls(img, v);
    ASSERT_EQ(v.size(), 2);
    EXPECT_EQ(v[0].name, QLatin1String("FIRST"));
    EXPECT_EQ(v[0].fileSystem, QLatin1String("FAT16"));
}

// Most Linux disks start with a Linux partition: the volumes after it are listed.
TEST(PartitionWalk, GptStartingWithLinuxTypeListsEveryEntry)
{
    const QString img = FixturePath(QStringLiteral("gpt-linux-first.img"));
    const QList<FoundVolume> v = WalkImage(img);
    ExpectSameAsMmls(img, v);
    ASSERT_EQ(v.size(), 2);
    EXPECT_EQ(v[0].fileSystem, QLatin1String(""));        // no signature: tagged nothing
    EXPECT_EQ(v[0].fsCode, kDriveUnnamed);
    EXPECT_EQ(v[1].fileSystem, QLatin1String("FAT16"));
    EXPECT_EQ(v[1].scheme, 2);
}

TEST(PartitionWalk, ApplePartitionMapFromXorriso)
{
    const QString img = FixturePath(QStringLiteral("apm.iso"));
    const QList<FoundVolume> v = WalkImage(img);
    QList<MmlsPartition> hfs;
    for (const MmlsPartition& p : MmlsPartitions(img))
        if (p.description == QLatin1String("Apple_HFS"))
            hfs << p;
    ASSERT_EQ(hfs.size(), 1);
    ASSERT_EQ(v.size(), 1);
    EXPECT_EQ(v[0].start, hfs[0].start);
    EXPECT_EQ(v[0].sectors, hfs[0].length);
    EXPECT_EQ(v[0].fileSystem, QLatin1String("HFS+"));
    EXPECT_EQ(v[0].hfsStart, 0u);
    EXPECT_EQ(v[0].scheme, 1);
    EXPECT_FALSE(v[0].name.isEmpty());
}

TEST(PartitionWalk, VolumeFillingTheDisk)
{
    struct Case { const char* image; int count; const char* fs; const char* name; };
    const Case cases[] = {
        {"nomap-fat32-s8.img", 1, "FAT32", "NOMAP32"},
        {"nomap-fat32-s2.img", 1, "FAT32", "NOMAP32"},
        {"nomap-exfat.img", 1, "ExFAT", "Untitled-ExFAT"},
        {"nomap-ntfs.img", 1, "NTFS", "NTFSZERO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        const QString img = FixturePath(QLatin1String(c.image));
        const QList<FoundVolume> v = WalkImage(img);
        ASSERT_EQ(v.size(), c.count);
        if (!c.count)
            continue;
        EXPECT_EQ(v[0].start, 0u);
        EXPECT_EQ(v[0].sectors, FileSectors(img));
        EXPECT_EQ(v[0].fileSystem, QLatin1String(c.fs));
        EXPECT_EQ(v[0].name, QLatin1String(c.name));
        EXPECT_EQ(v[0].scheme, 0);
    }
}

namespace {

// The sectors fsstat gives a FAT volume ("Total Range: 0 - N"); 0 when it reads none.
quint64 FsstatSectors(const QString& image)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Total Range: 0 - (\\d+)")).match(HostToolOutput(QStringLiteral("fsstat"), {image}));
    return m.hasMatch() ? m.captured(1).toULongLong() + 1 : 0;
}

} // namespace

// mkfs.fat volumes filling the disk, of every FAT width with 1, 2 and 8
// sectors per cluster: listed with the size fsstat reads; a boot sector whose
// size is 0 is no volume, one whose size runs past the disk (an image cut
// short) is listed with that size.
TEST(PartitionWalk, WholeDiskFatOfEveryClusterSize)
{
    TempDir dir;
    const struct {
        const char* fat;
        const char* clusterSectors;
        qint64 bytes;
        const char* fileSystem;
    } cases[] = {
        {"12", "1", 2 << 20, "FAT12"}, {"12", "2", 4 << 20, "FAT12"},  {"12", "8", 8 << 20, "FAT12"},
        {"16", "1", 16 << 20, "FAT16"}, {"16", "2", 16 << 20, "FAT16"}, {"16", "8", 64 << 20, "FAT16"},
        {"32", "1", 128 << 20, "FAT32"}, {"32", "2", 128 << 20, "FAT32"}, {"32", "8", 320 << 20, "FAT32"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("FAT%1, %2 sectors a cluster").arg(c.fat, c.clusterSectors).toStdString());
        const QString image = dir.file(QStringLiteral("fat%1-s%2.img").arg(c.fat, c.clusterSectors));
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(c.bytes));
        f.close();
        bool ok = false;
        RunHost(QStringLiteral("mkfs.fat"), {QStringLiteral("-F"), QLatin1String(c.fat), QStringLiteral("-s"),
                                             QLatin1String(c.clusterSectors), QStringLiteral("-n"), QStringLiteral("WHOLE"), image},
                &ok);
        ASSERT_TRUE(ok) << "mkfs.fat (dosfstools) is needed";
        const quint64 sectors = FsstatSectors(image);
        ASSERT_NE(sectors, 0u) << "fsstat (sleuthkit) is needed";
        const QList<FoundVolume> v = WalkImage(image);
        ASSERT_EQ(v.size(), 1);
        EXPECT_EQ(v[0].start, 0u);
        EXPECT_EQ(v[0].sectors, sectors);
        EXPECT_EQ(v[0].fileSystem, QLatin1String(c.fileSystem));
        EXPECT_EQ(v[0].name.trimmed(), QStringLiteral("WHOLE"));
    }

    // The FAT12 volume with its size fields set to 0, and to one sector past the disk.
    const QString small = dir.file(QStringLiteral("fat12-s1.img"));
    const QByteArray boot = FileContents(small).left(512);
    const quint64 diskSectors = quint64(QFileInfo(small).size()) / 512;
    const struct {
        const char* what;
        quint16 small;
        quint32 large;
    } sizes[] = {{"size 0", 0, 0}, {"16-bit size past the disk", quint16(diskSectors + 1), 0},
                 {"32-bit size past the disk", 0, quint32(diskSectors + 1)}};
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.what);
        QByteArray patched = boot;
        qToLittleEndian<quint16>(c.small, patched.data() + 19);
        qToLittleEndian<quint32>(c.large, patched.data() + 32);
        PutBytes(small, 0, patched);
        const QList<FoundVolume> v = WalkImage(small);
        if (c.small == 0 && c.large == 0) {
            EXPECT_TRUE(v.isEmpty());
            continue;
        }
        ASSERT_EQ(v.size(), 1);
        EXPECT_EQ(v[0].sectors, diskSectors + 1);
    }
}

// Whole-disk volumes whose first sectors were wiped are found by the copy
// their file system keeps: FAT32 in sector 6, exFAT in its backup boot
// region, NTFS in its last sector, HFS Plus in its alternate header. Each is
// listed as the intact disk is; with the copy wiped as well, none is taken
// for what it is not.
TEST(PartitionWalk, WipedFirstSectorsAreReadFromTheBackups)
{
    TempDir dir;
    const QString hfsImage = dir.file(QStringLiteral("hfsplus.img"));
    PutBytes(hfsImage, 0, HfsPlusVolume(dir.path(), QStringLiteral("WHOLEHFS")));
    const struct {
        QString image;
        int wipedBytes;      // from the disk's start
        qint64 backupAt;     // byte offset of the copy, from the disk's end when negative
        const char* fileSystem;
        bool hasName;        // the boot sector names the volume
    } cases[] = {
        {FixturePath(QStringLiteral("nomap-fat32-s8.img")), 512, 6 * 512, "FAT32", true},
        {FixturePath(QStringLiteral("nomap-exfat.img")), 512, 12 * 512, "ExFAT", true},
        {FixturePath(QStringLiteral("nomap-ntfs.img")), 512, -512, "NTFS", true},
        {hfsImage, 4096, -1024, "HFS+", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileSystem);
        const QList<FoundVolume> intact = WalkImage(c.image);
        ASSERT_EQ(intact.size(), 1);
        const QString wiped = dir.file(QStringLiteral("wiped.img"));
        QFile::remove(wiped);
        ASSERT_TRUE(QFile::copy(c.image, wiped));
        PutBytes(wiped, 0, QByteArray(c.wipedBytes, '\0'));
        const QList<FoundVolume> v = WalkImage(wiped);
        ASSERT_EQ(v.size(), 1);
        EXPECT_EQ(v[0].fileSystem, QLatin1String(c.fileSystem));
        EXPECT_EQ(v[0].fsCode, intact[0].fsCode);
        EXPECT_EQ(v[0].start, 0u);
        EXPECT_EQ(v[0].sectors, intact[0].sectors);
        if (!c.hasName)
            continue;   // the system's description of an unmapped disk says HFS+ as well
        EXPECT_EQ(v[0].name, intact[0].name);

        const qint64 size = QFileInfo(wiped).size();
        PutBytes(wiped, c.backupAt > 0 ? c.backupAt : size + c.backupAt, QByteArray(512, '\0'));
        const QList<FoundVolume> none = WalkImage(wiped);
        EXPECT_TRUE(none.isEmpty() || none[0].fileSystem != QLatin1String(c.fileSystem));
    }
}
