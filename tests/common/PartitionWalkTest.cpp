// The partition-map walk over images made by the system's own tools, checked
// against mmls where it reads the same map.
#include "PartitionTestSupport.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>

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
    const Want want[] = {{"FAT", 2, 0x0C, "Drive 1"}, {"NTFS", 4, 0x07, "Drive 2"},
                         {"FAT", 2, 0x06, "Drive 3"}, {"ExFAT", 3, 3, "Drive 4"}};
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
    EXPECT_EQ(v[2].fileSystem, QLatin1String("HFS+"));
    EXPECT_EQ(v[3].fileSystem, QLatin1String("HFS+"));    // unknown types stay scannable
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
    EXPECT_EQ(v[0].fileSystem, QLatin1String("HFS+"));    // unknown types stay scannable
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
        {"nomap-fat32-s2.img", 0, "", ""},   // cluster size the boot-sector test does not take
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
