// Apple partition maps built by hand around real and hand-made HFS volumes.
#include "PartitionTestSupport.h"
#include "TestSupport.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

QByteArray MapEntry(quint32 mapCount, quint32 start, quint32 count, const QByteArray& name,
                    const QByteArray& type)
{
    QByteArray e(512, '\0');
    e.replace(0, 2, "PM");
    qToBigEndian<quint32>(mapCount, e.data() + 4);
    qToBigEndian<quint32>(start, e.data() + 8);
    qToBigEndian<quint32>(count, e.data() + 12);
    e.replace(16, name.size(), name);
    e.replace(48, type.size(), type);
    return e;
}

// An HFS wrapper whose embedded HFS Plus volume starts 32 sectors in and
// claims 4 TiB: 4096-byte blocks, 2^30 of them.
void PutWrapper(const QString& img, qint64 partByte)
{
    QByteArray mdb(512, '\0');
    mdb.replace(0, 2, "BD");
    qToBigEndian<quint32>(4096, mdb.data() + 20);      // allocation block size
    qToBigEndian<quint16>(16, mdb.data() + 28);        // first allocation block, in 512-byte units
    mdb.replace(36, 8, "\x07Wrapped");
    mdb.replace(124, 2, "H+");
    qToBigEndian<quint16>(2, mdb.data() + 126);        // embedded volume's first block
    PutBytes(img, partByte + 1024, mdb);
    QByteArray vh(512, '\0');
    vh.replace(0, 2, "H+");
    qToBigEndian<quint32>(4096, vh.data() + 40);
    qToBigEndian<quint32>(0x40000000, vh.data() + 44);
    PutBytes(img, partByte + 16 * 512 + 2 * 4096 + 1024, vh);
}

} // namespace

TEST(ApmWalk, OneSectorMapOfEveryKind)
{
    TempDir dir;
    const QString img = dir.file(QStringLiteral("apm.img"));
    QFile hfs(FixturePath(QStringLiteral("hfs.img")));
    ASSERT_TRUE(hfs.open(QIODevice::ReadOnly));
    const QByteArray hfsBytes = hfs.readAll();
    const quint16 firstBlock = qFromBigEndian<quint16>(hfsBytes.constData() + 1024 + 28);

    const QList<QByteArray> map = {
        MapEntry(8, 1, 63, "Apple", "Apple_partition_map"),
        MapEntry(8, 64, 2880, "Classic", "Apple_HFS"),
        MapEntry(8, 2944, 100, "", "Apple_Free"),
        MapEntry(8, 3044, 100, "WINFAT", "DOS_FAT_32"),
        MapEntry(8, 3144, 100, "WINEX", "Windows_NTFS"),
        MapEntry(8, 3244, 10, "", "Apple_Free"),
        MapEntry(8, 3254, 10, "Empty", "Apple_HFSX"),
        MapEntry(8, 3264, 10, "Blank", "Windows_NTFS"),
    };
    for (int i = 0; i < map.size(); ++i)
        PutBytes(img, (i + 1) * 512, map[i]);
    PutBytes(img, 64 * 512, hfsBytes);
    PutBytes(img, 3144 * 512, QByteArray("\xEB\x76\x90" "EXFAT   ", 11));
    PutBytes(img, 3274 * 512 - 1, QByteArray(1, '\0'));

    const QList<FoundVolume> v = WalkImage(img);
    struct Want { quint64 start; quint64 sectors; const char* fs; quint8 code; const char* display; quint8 free; };
    const Want want[] = {
        {64u + firstBlock, 2880, "HFS", 1, "Classic", 0},
        {2944, 100, "", 0, "FreeSpace0", 1},
        {3044, 100, "FAT32", 2, "WINFAT", 0},
        {3144, 100, "ExFAT", 3, "WINEX", 0},
        {3244, 10, "", 0, "FreeSpace1", 1},
        {3254, 10, "HFS+", 0, "Empty", 0},   // unreadable contents away from sector 0 stay scannable
        {3264, 10, "", 0, "", 0},            // neither NTFS nor exFAT: not claimed
    };
    ASSERT_EQ(v.size(), 7);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(v[i].start, want[i].start);
        EXPECT_EQ(v[i].sectors, want[i].sectors);
        EXPECT_EQ(v[i].fileSystem, QLatin1String(want[i].fs));
        EXPECT_EQ(v[i].fsCode, want[i].code);
        EXPECT_EQ(v[i].display, QLatin1String(want[i].display));
        EXPECT_EQ(v[i].freeOrSystem, want[i].free);
        EXPECT_EQ(v[i].scheme, 1);
    }
    EXPECT_EQ(v[1].name, QString());

    // mmls reads the same map; its entries other than the map itself are ours.
    QList<MmlsPartition> mm;
    for (const MmlsPartition& p : MmlsPartitions(img))
        if (p.description != QLatin1String("Apple_partition_map"))
            mm << p;
    ASSERT_EQ(mm.size(), 7);
    EXPECT_EQ(mm[0].start, 64u);
    for (int i = 1; i < 7; ++i)
        EXPECT_EQ(v[i].start, mm[i].start) << i;
}

TEST(ApmWalk, TwoSectorMapWithWrappedHfsPlus)
{
    TempDir dir;
    const QString img = dir.file(QStringLiteral("apm2.img"));
    PutBytes(img, 2 * 512, MapEntry(4, 1, 4, "Apple", "Apple_partition_map") + QByteArray(512, '\0'));
    PutBytes(img, 4 * 512, MapEntry(4, 16, 100, "W", "Apple_HFS"));
    PutBytes(img, 6 * 512, MapEntry(4, 0x90000000, 0x10, "", "Apple_Free"));
    // A classic HFS volume past sector 2^32 (a sparse image).
    constexpr quint64 farStart = quint64(0x80000004) * 2;
    PutBytes(img, 8 * 512, MapEntry(4, 0x80000004, 1440, "Far", "Apple_HFS"));
    QFile hfs(FixturePath(QStringLiteral("hfs.img")));
    ASSERT_TRUE(hfs.open(QIODevice::ReadOnly));
    const QByteArray hfsBytes = hfs.readAll();
    PutBytes(img, qint64(farStart * 512), hfsBytes);
    PutWrapper(img, 32 * 512);

    const QList<FoundVolume> v = WalkImage(img);
    ASSERT_EQ(v.size(), 3);
    EXPECT_EQ(v[2].fileSystem, QLatin1String("HFS"));
    EXPECT_EQ(v[2].hfsStart, farStart);
    EXPECT_EQ(v[2].start, farStart + qFromBigEndian<quint16>(hfsBytes.constData() + 1024 + 28));
    EXPECT_EQ(v[0].start, 64u);                          // wrapper start + 32 sectors
    EXPECT_EQ(v[0].sectors, quint64(1) << 33);           // 4 TiB in 512-byte sectors
    EXPECT_EQ(v[0].fileSystem, QLatin1String("HFS+"));
    EXPECT_EQ(v[0].name, QLatin1String("Wrapped"));
    EXPECT_EQ(v[0].hfsStart, 32u);
    EXPECT_EQ(v[1].start, quint64(0x90000000) * 2);     // block numbers doubled past 32 bits
    EXPECT_EQ(v[1].sectors, 0x20u);
}

TEST(ApmWalk, EntryCountFromDiskIsBoundedByTheDisk)
{
    TempDir dir;
    const QString img = dir.file(QStringLiteral("apm-huge.img"));
    PutBytes(img, 512, MapEntry(0xFFFFFFFF, 1, 2, "Apple", "Apple_partition_map"));
    PutBytes(img, 1024, MapEntry(0xFFFFFFFF, 8, 8, "X", "Apple_HFS"));
    PutBytes(img, 16 * 512 - 1, QByteArray(1, '\0'));
    const QList<FoundVolume> v = WalkImage(img);
    ASSERT_EQ(v.size(), 1);
    EXPECT_EQ(v[0].start, 8u);
}
