// Identifier probes fed with the partition tools' output by fake tools.
#include "PartitionTestSupport.h"
#include "TestSupport.h"
#include "common/DriveList.h"
#include "common/GetVol.h"
#include "common/PartitionProbes.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// The figure after the @ is an entry's start, the one before it the length. Names may hold blanks,
// as "Untitled 2" does, so the columns cannot be found by counting words.
const char kPdiskDump[] =
    "/dev/rdisk3\tmap block size=512\n"
    "   #:                type name                   length   base    ( size )\n"
    "   1: Apple_partition_map Apple                      63 @ 1\n"
    "   2:           Apple_HFS Untitled 2                128 @ 64      ( 64.0K)\n"
    "   3:           Apple_HFS Data                     1000 @ 128     (500.0K)\n"
    "   4:          Apple_Free                            10 @ 1128\n"
    "   x:           Apple_HFS Bad                        10 @ 7\n";

// Slot numbers begin again at 1 in each chained table, so past the first table they do not match
// the identifiers expected below. The last line has a leading asterisk and a start so wide that it
// touches the bracket.
const char kFdisk[] =
    "Disk: /dev/rdisk2\tgeometry: 1024/255/63 [16450560 sectors]\n"
    "Signature: 0xAA55\n"
    "         Starting       Ending\n"
    " #: id  cyl  hd sec -  cyl  hd sec [     start -       size]\n"
    "------------------------------------------------------------------------\n"
    " 1: 0C 1023 254  63 - 1023 254  63 [      2048 -     204800] Win95 FAT32L\n"
    " 2: 0F 1023 254  63 - 1023 254  63 [    206848 -    1000000] Extended LBA\n"
    " 4: 00    0   0   0 -    0   0   0 [       abc -          0] unused\n"
    "Signature: 0xAA55\n"
    "         Starting       Ending\n"
    " #: id  cyl  hd sec -  cyl  hd sec [     start -       size]\n"
    "------------------------------------------------------------------------\n"
    " 1: 07 1023 254  63 - 1023 254  63 [    208896 -     100000] HPFS/QNX/AUX\n"
    " 2: 05 1023 254  63 - 1023 254  63 [    310000 -     100000] Extended DOS\n"
    " 1: 0B 1023 254  63 - 1023 254  63 [    312048 -     100000] Win95 FAT-32\n"
    "*1: 0C 1023 254  63 - 1023 254  63 [1234567890 -       1000] Win95 FAT32L\n";

// Allocates a record for the drive list to take over. DevicePath is UTF-16 with its length in
// bytes kept beside it, so the two are set together.
Drive* MbrVolume(const QString& path, quint64 start, quint8 freeOrSystem = 0)
{
    Drive* d = new Drive();
    d->dwDevicePathBytes = SetUtf16Field(d->DevicePath, sizeof d->DevicePath, path);
    d->llStartSector = start;
    d->dwParentId = 1;
    d->bScheme = 3;
    d->bFreeOrSystem = freeOrSystem;
    return d;
}

// Searches the list that the resolver leaves behind. The marker text tells a volume that was not
// listed from one listed with an empty identifier.
QString IdentifierAt(quint64 start)
{
    for (const MbrVolumeEntry* e = pMbrVolumeStart; e; e = e->pNext)
        if (e->llStartSector == start)
            return QString::fromLatin1(GetTextField(e->Identifier, sizeof e->Identifier));
    return QStringLiteral("(not listed)");
}

} // namespace

TEST(PartitionProbes, ApplePartitionMapIdentifier)
{
    TempDir tools;
    WriteFakeTool(tools.path(), QStringLiteral("pdisk"), kPdiskDump);
    // Declared after tools, so the environment is restored before the folder object is destroyed.
    ToolsDirOverride over(tools.path());
    struct Case { qint64 start; quint8 special; const char* want; const char* ran; };
    // 256 is no entry's base, but 256 / 2 = 128 is entry 3's. The plain match has to win over the
    // halved one: half of 128 is 64, the base of entry 2, yet disk3s3 is expected. 999 fits
    // neither way and yields an empty identifier.
    const Case cases[] = {
        {128, 0, "disk3s3", "/dev/rdisk3"},   // entry 2's length is 128 too: only the start column counts
        {64, 0, "disk3s2", "/dev/rdisk3"},
        {256, 0, "disk3s3", "/dev/rdisk3"},   // a map of two-sector blocks
        {1128, 1, "disk3s4", "/dev/disk3"},   // special media go through the block device
        {7, 0, "", "/dev/rdisk3"},            // a line without an entry number
        {999, 0, "", "/dev/rdisk3"},
    };
    GetVol vol;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        EXPECT_EQ(vol.GetAPMVolumeIdentifier(c.start, QStringLiteral("/dev/rdisk3"), c.special),
                  QLatin1String(c.want));
        // The fake tool starts this file afresh on each run, so it holds the arguments of the
        // latest call.
        QFile args(tools.file(QStringLiteral("pdisk.args")));
        ASSERT_TRUE(args.open(QIODevice::ReadOnly));
        EXPECT_EQ(args.readAll(), QByteArray(c.ran) + "\n-dump\n");
    }
}

TEST(PartitionProbes, MbrIdentifiersAcrossTheExtendedChain)
{
    TempDir tools;
    WriteFakeTool(tools.path(), QStringLiteral("fdisk"), kFdisk);
    ToolsDirOverride over(tools.path());
    const QString disk2 = QStringLiteral("/dev/rdisk2");
    {
        // Filling, resolving and emptying the shared drive list happen under one lock. The
        // identifiers go to a separate list, which is read after the drive list has been freed.
        QMutexLocker lock(&DriveListLock());
        FreeDriveList();
        for (Drive* d : {MbrVolume(disk2, 2048), MbrVolume(disk2, 208896), MbrVolume(disk2, 312048),
                         MbrVolume(disk2, 1234567890), MbrVolume(disk2, 0),
                         MbrVolume(disk2, 5000, 1)})
            AppendToDriveList(d);
        GetVol vol;
        vol.ResolveMBRVolumeIdentifiers();
        FreeDriveList();
    }
    EXPECT_EQ(IdentifierAt(2048), QLatin1String("disk2s1"));
    // Numbering runs on across the tables. No listed volume gets s2, which is passed over between
    // 2048 and 208896, while the 05 link ahead of 312048 costs no number.
    EXPECT_EQ(IdentifierAt(208896), QLatin1String("disk2s3"));
    EXPECT_EQ(IdentifierAt(312048), QLatin1String("disk2s4"));
    EXPECT_EQ(IdentifierAt(1234567890), QLatin1String("disk2s5"));   // start joined to the bracket
    EXPECT_EQ(IdentifierAt(0), QString());            // "unused" slots and a non-numeric start name nothing
    EXPECT_EQ(IdentifierAt(5000), QLatin1String("(not listed)"));   // system areas are not probed
    QFile args(tools.file(QStringLiteral("fdisk.args")));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // Only the device path is passed, with no option.
    EXPECT_EQ(args.readAll(), "/dev/rdisk2\n");
    FreeMbrVolumeList();
}
