// MBR tables and extended chains built by hand, damaged ones included.
#include "PartitionTestSupport.h"
#include "TestSupport.h"
#include "common/ByteOrder.h"
#include "common/MbrChain.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace {

struct Entry { quint8 type; quint32 start; quint32 count; };
struct Table { quint64 sector; QList<Entry> entries; };
struct Boot { quint64 sector; QByteArray bytes; };
struct Want { quint64 start; quint64 end; quint8 kind; quint8 type; };

struct Case {
    const char* what;
    QList<Table> tables;
    QList<Boot> boots;
    bool result;
    QList<Want> want;            // when empty, wantAtLeast/AtMost bound the count
    // -1 asks for exactly the volumes in want; any other value accepts from one volume up to that
    // many.
    int wantAtMost = -1;
    quint32 sectSize = 512;
};

QByteArray TableSector(const QList<Entry>& entries, quint32 sectSize)
{
    QByteArray s(sectSize, '\0');
    // An entry takes 16 bytes, with the type at 4, the start at 8 and the count at 12. Four
    // entries from byte 446 end at 510, right where the signature starts, so a fifth would be
    // overwritten by it. These offsets do not grow with the sector size.
    for (int i = 0; i < entries.size(); ++i) {
        char* e = s.data() + 446 + 16 * i;
        e[4] = static_cast<char>(entries[i].type);
        qToLittleEndian<quint32>(entries[i].start, e + 8);
        qToLittleEndian<quint32>(entries[i].count, e + 12);
    }
    s[510] = char(0x55);
    s[511] = char(0xAA);
    return s;
}

// Fills in just the OEM name at byte 3, the sectors per cluster at 13 and the MFT's cluster number
// at 48; all else stays zero.
QByteArray NtfsBoot(quint8 clusterSectors, quint64 mftCluster)
{
    QByteArray b(512, '\0');
    b.replace(3, 8, "NTFS    ");
    b[13] = static_cast<char>(clusterSectors);
    qToLittleEndian<quint64>(mftCluster, b.data() + 48);
    return b;
}

// Table i sits at sector 100 + 2 * i and holds a one-sector volume and a link to the next table.
// Links count from the extended partition's start, so table 0 stores 2 and means sector 102. The
// last link points to a sector where no table is written.
QList<Table> LongChain(int links)
{
    QList<Table> t{{0, {{0x05, 100, 100000}}}};
    for (int i = 0; i < links; ++i)
        t << Table{quint64(100 + 2 * i), {{0x0B, 1, 1}, {0x05, quint32(2 * i + 2), 2}}};
    return t;
}

std::u16string Path16(const QString& s)
{
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), s.size());
}

} // namespace

TEST(MbrChain, TablesAndChains)
{
    // Volume starts count from the table that holds them, link starts from the outer extended
    // partition, and ends are exclusive. In the first case the link 50 leads to sector 100 + 50 =
    // 150, whose entry at 10 with 5 sectors gives 160 to 165. The chain's volumes come where the
    // extended entry stands, ahead of the primary at 2000. In the NTFS case only sectors 100 and
    // 200 get a boot sector, so the entries at 300 and 400 keep their type byte and an unknown
    // kind.
    const Case cases[] = {
        {"primaries around a two-link chain, numbered in table order",
         {{0, {{0x0B, 10, 5}, {0x0F, 100, 1000}, {0xAF, 2000, 10}}},
          {100, {{0x0C, 10, 5}, {0x05, 50, 100}}},
          {150, {{0x06, 10, 5}}}},
         {}, true,
         {{10, 15, 2, 0x0B}, {110, 115, 2, 0x0C}, {160, 165, 2, 0x06}, {2000, 2010, 0, 0}}},
        {"a link back to its own table", {{0, {{0x05, 100, 100}}}, {100, {{0x0B, 10, 5}, {0x05, 0, 100}}}},
         {}, true, {{110, 115, 2, 0x0B}}},
        {"two tables linking to each other",
         {{0, {{0x05, 100, 100}}}, {100, {{0x0B, 10, 5}, {0x05, 50, 100}}}, {150, {{0x0C, 10, 5}, {0x05, 0, 100}}}},
         {}, true, {{110, 115, 2, 0x0B}, {160, 165, 2, 0x0C}}},
        {"a chain far deeper than any disk holds", LongChain(400), {}, true, {}, 200},
        {"protective entry only", {{0, {{0xEE, 1, 0xFFFFFFFF}}}}, {}, false, {}},
        {"extended entry whose boot record lies past the end", {{0, {{0x05, 900000, 100}}}}, {}, true, {}},
        {"NTFS group decided by the boot sector",
         {{0, {{0x07, 100, 50}, {0x07, 200, 50}, {0x07, 300, 50}, {0x87, 400, 50}}}},
         {{100, NtfsBoot(8, 4)}, {200, QByteArray("\xEB\x76\x90" "EXFAT   ", 11)}},
         true,
         {{100, 150, 4, 0x07}, {200, 250, 3, 3}, {300, 350, kVolumeKindUnknown, 0x07},
          {400, 450, kVolumeKindUnknown, 0x87}}},
        {"4096-byte sectors keep four entries at byte 446",
         {{0, {{0x0C, 8, 100}, {0x05, 200, 100}}}, {200, {{0x0B, 2, 10}}}}, {}, true,
         {{8, 108, 2, 0x0C}, {202, 212, 2, 0x0B}}, -1, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const QString img = dir.file(QStringLiteral("disk.img"));
        // Gives the image at least 4096 bytes, even when a case writes nothing but one 512-byte
        // table.
        PutBytes(img, 0, QByteArray(4096, '\0'));
        for (const Table& t : c.tables)
            PutBytes(img, qint64(t.sector) * c.sectSize, TableSector(t.entries, c.sectSize));
        for (const Boot& b : c.boots)
            PutBytes(img, qint64(b.sector) * c.sectSize, b.bytes);

        // The walk's results outlive the call, so each case starts from a reset state and frees
        // the list at its end.
        ResetMbrWalkState();
        const std::u16string path = Path16(img);
        EXPECT_EQ(ReturnLogicalDrivesInfo(path.c_str(), 0, c.sectSize), c.result);
        EXPECT_EQ(myExtended, 0);
        QList<const LogicalDriveInfo*> got;
        for (const LogicalDriveInfo* p = StartEfs; p; p = p->pNextPart)
            got << p;
        if (c.wantAtMost >= 0) {
            EXPECT_GT(got.size(), 0);
            EXPECT_LE(got.size(), c.wantAtMost);
        } else {
            // A wrong count has to stop the test here, because the loop below indexes got by the
            // positions in want.
            ASSERT_EQ(got.size(), c.want.size());
        }
        for (int i = 0; i < c.want.size(); ++i) {
            // gtest's macros take their arguments by reference, which cannot bind to a packed
            // member, so the values are copied first.
            const quint64 start = got[i]->llPartStart, end = got[i]->llPartEnd;   // packed fields
            EXPECT_EQ(start, c.want[i].start) << i;
            EXPECT_EQ(end, c.want[i].end) << i;
            EXPECT_EQ(got[i]->bVolumeKind, c.want[i].kind) << i;
            EXPECT_EQ(got[i]->bPartType, c.want[i].type) << i;
            EXPECT_EQ(got[i]->bMapScheme, 3) << i;
            // 14 bytes are seven UTF-16 units, exactly "Drive 1" to "Drive 9"; a case with ten
            // volumes would need a longer read.
            EXPECT_EQ(GetUtf16Field(got[i]->PartName, 14, 14), QStringLiteral("Drive %1").arg(i + 1));
        }
        if (c.want.size() && c.want[0].kind == kVolumeKindNtfs) {
            EXPECT_EQ(got[0]->bClusterSectors, 8);
            // NtfsBoot(8, 4) puts the MFT at cluster 4 of 8 sectors each, 4 * 8 = 32. The volume
            // starts at sector 100, so the field is relative to the volume, not to the disk.
            const quint64 mft = got[0]->llMftSector;
            EXPECT_EQ(mft, 32u);
        }
        FreeLogicalDriveList();
    }
}
