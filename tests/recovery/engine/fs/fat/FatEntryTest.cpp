/*
 * Checks how CDosPartition reads boot sectors and 32-byte directory slots, using bytes built by
 * hand. One part feeds made-up boot sectors to the static parser. The rest shares a fixture that
 * writes a geometry straight into the reader's fields; its helpers build short slots and the
 * long-name slots that go before them, and Parse turns the reader's outcome into a string. The
 * last test writes a small image first, because judging a folder means reading the cluster it
 * points to.
 */
#include "recovery/engine/fs/fat/CDosPartition.h"

#include "TestSupport.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/SizeField.h"

#include <QFile>

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The boot sector fields the parser reads.
QByteArray BootSector(int spc, int reserved, int spf16, quint32 spf32, quint32 rootCluster)
{
    // All other bytes stay zero, including the sector size at 11 and the signature at 510, so the
    // valid cases below also show that the parser accepts a sector without them.
    QByteArray b(512, '\0');
    auto put16 = [&](int at, quint32 v) { b[at] = char(v); b[at + 1] = char(v >> 8); };
    auto put32 = [&](int at, quint32 v) { put16(at, v & 0xFFFF); put16(at + 2, v >> 16); };
    b[13] = char(spc);
    put16(14, quint32(reserved));
    b[16] = 2;
    put16(17, 512);
    put16(22, quint32(spf16));
    put32(36, spf32);
    put32(44, rootCluster);
    return b;
}

TEST(FatBootSector, ParserDecidesTypeAndValidityByItsRules)
{
    // Several cases sit on both sides of a limit: FAT16 passes with 265 sectors per FAT and fails
    // with 266, while FAT32 fails with 266 and passes with 267.
    struct Case {
        const char* what;
        int spc, reserved, spf16;
        quint32 spf32, root;
        bool valid;
        int type;
    } const cases[] = {
        {"128 sectors per cluster", 128, 1, 100, 0, 0, true, 1},
        {"0 sectors per cluster", 0, 1, 100, 0, 0, false, 1},
        {"3 sectors per cluster", 3, 1, 100, 0, 0, false, 1},
        {"FAT12: 12 sectors per FAT", 4, 1, 12, 0, 0, true, 0},
        {"FAT16 with 265 sectors per FAT", 4, 1, 265, 0, 0, true, 1},
        {"FAT16 with 266 sectors per FAT", 4, 1, 266, 0, 0, false, 1},
        {"32 reserved sectors make FAT32", 4, 32, 100, 0, 2, false, 2},
        {"FAT32 with 266 sectors per FAT", 4, 32, 0, 266, 2, false, 2},
        {"FAT32 with 267 sectors per FAT", 4, 32, 0, 267, 2, true, 2},
        {"FAT32 root cluster 1", 4, 32, 0, 267, 1, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray b = BootSector(c.spc, c.reserved, c.spf16, c.spf32, c.root);
        BootInfo info{};
        EXPECT_EQ(CDosPartition::ParseBootSector(reinterpret_cast<const unsigned char*>(b.constData()), &info),
                  c.valid);
        // Checked for refused sectors too: info starts zeroed, so a type of 1 or 2 beside a false
        // result means that the parser stores the type even when it refuses.
        EXPECT_EQ(info.bFatType, c.type);
    }
}

// Directory slots built by hand, parsed against a FAT16 geometry of 1,000
// clusters. No source is open, so deleted entries keep their stored cluster.
class FatDirEntry : public ::testing::Test
{
protected:
    // The data area starts at sector 1 + 2 * 10 + 32 = 53, which leaves 2000 - 53 = 1947
    // one-sector clusters. The size checks and the image in the last test depend on these numbers.
    void SetUp() override
    {
        fs.m_nFatType = 1;
        fs.m_nSectorsPerCluster = 1;
        fs.m_dwFatEntries = 1000;
        fs.m_qwTotalSectors = 2000;
        fs.m_dwReservedSectors = 1;
        fs.m_dwSectorsPerFat = 10;
        fs.m_dwRootDirSectors = 32;
    }

    // name11 is the 8.3 name without its dot, padded with blanks to 11 characters; the twelfth
    // place is the literal's terminator.
    static QByteArray Short(const char name11[12], quint8 attr = 0x20, quint32 cluster = 5, quint32 size = 10)
    {
        QByteArray s(32, '\0');
        // Copies by count, not as a C string, so a name may hold a zero byte, as one
        // CheckShortEntry case needs.
        std::memcpy(s.data(), name11, 11);
        s[11] = char(attr);
        s[20] = char(cluster >> 16);
        s[21] = char(cluster >> 24);
        s[22] = 0x21;                          // write time
        s[24] = 0x21;                          // write date 1980-01-01
        s[26] = char(cluster);
        s[27] = char(cluster >> 8);
        for (int i = 0; i < 4; ++i)
            s[28 + i] = char(size >> (8 * i));
        return s;
    }

    // Rotates the sum right by one bit and adds the next name byte, modulo 256: 0x01 followed by a
    // byte of 0x20 gives 0x80 + 0x20 = 0xA0. Long-name slots carry this value, which ties them to
    // their short entry.
    static quint8 Checksum(const QByteArray& shortSlot)
    {
        quint8 sum = 0;
        for (int i = 0; i < 11; ++i)
            sum = quint8(((sum & 1) << 7) + (sum >> 1) + quint8(shortSlot[i]));
        return sum;
    }

    // The long-name slots of a name, in disk order (last part first).
    static QByteArray LongSlots(const QString& name, quint8 checksum, bool deleted = false)
    {
        std::vector<char16_t> units(name.utf16(), name.utf16() + name.size());
        // A slot holds 13 UTF-16 units. A name that does not fill its last slot gets one zero and
        // then 0xFFFF: 29 units grow to 39, three slots. A multiple of 13 gets no terminator, so
        // 260 units make exactly 20 slots.
        if (units.size() % 13)
            units.push_back(0);
        while (units.size() % 13)
            units.push_back(0xFFFF);
        const int n = int(units.size() / 13);
        QByteArray out;
        static const int kOffsets[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
        for (int k = n; k >= 1; --k) {
            QByteArray s(32, '\0');
            // For three slots the ordinals in disk order are 0x43, 0x02 and 0x01, where 0x40 marks
            // the slot that holds the name's end. Deletion overwrites each ordinal with 0xE5, so
            // the order is then no longer stored.
            s[0] = char(deleted ? 0xE5 : (k | (k == n ? 0x40 : 0)));
            s[11] = 0x0F;
            s[13] = char(checksum);
            for (int u = 0; u < 13; ++u) {
                s[kOffsets[u]] = char(units[size_t((k - 1) * 13 + u)]);
                s[kOffsets[u] + 1] = char(units[size_t((k - 1) * 13 + u)] >> 8);
            }
            out += s;
        }
        return out;
    }

    // Parses the last slot of the buffer; the name, or "<rejected>".
    QString Parse(const QByteArray& bytes, tagNTDIR* entry = nullptr)
    {
        tagNTDIR scratch{};
        tagNTDIR* e = entry ? entry : &scratch;
        char16_t name[260] = {};
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
        // The offset passed is that of the last slot, so the buffer must hold at least 32 bytes;
        // the reader gets the whole buffer in order to find long-name slots ahead of it.
        if (!fs.ParseDirEntry(p, quint32(bytes.size()), quint32(bytes.size() - 32), e, 0xFFFFFFFF, name, 0, false))
            return QStringLiteral("<rejected>");
        return QString::fromUtf16(name, CDosPartition::NameLength(name));
    }

    CDosPartition fs;
};

TEST_F(FatDirEntry, ShortNamesAndRejectedSlots)
{
    // The literal is split because a hex escape takes in every hex digit after it, and B and C are
    // hex digits.
    QByteArray deletedDoc = Short("\xE5" "BC     DOC");
    QByteArray highWord = Short("HIGH    TXT");
    highWord[20] = 1;   // cluster 0x10005, past the cluster limit
    // Byte 12: the base (0x08) or extension (0x10) was typed in lower case.
    const auto cased = [](QByteArray slot, char flags) {
        slot[12] = flags;
        return slot;
    };
    struct Case {
        const char* what;
        QByteArray slot;
        QString name;
    } const cases[] = {
        {"blanks end base and extension", Short("MY FILE TXT"), QStringLiteral("MY.TXT")},
        {"no extension", Short("README     "), QStringLiteral("README")},
        {"deleted first byte shows X", deletedDoc, QStringLiteral("XBC.DOC")},
        {"slash in an 8.3 name", Short("A/B     TXT"), QStringLiteral("A-B.TXT")},
        {"lower-case base and extension", cased(Short("ARCHIVE ZIP"), 0x18), QStringLiteral("archive.zip")},
        {"lower-case base only", cased(Short("README  TXT"), 0x08), QStringLiteral("readme.TXT")},
        {"lower-case extension only", cased(Short("README  TXT"), 0x10), QStringLiteral("README.txt")},
        {"digits and signs keep their form", cased(Short("A1_~2$  C-D"), 0x18), QStringLiteral("a1_~2$.c-d")},
        {"deleted lower-case name keeps its mark", cased(deletedDoc, 0x18), QStringLiteral("Xbc.doc")},
        {"end marker", QByteArray(32, '\0'), QStringLiteral("<rejected>")},
        {"dot entry", Short(".          ", 0x10), QStringLiteral("<rejected>")},
        {"volume label", Short("LABEL      ", 0x08), QStringLiteral("<rejected>")},
        {"label bit with others", Short("LABEL      ", 0x28), QStringLiteral("<rejected>")},
        {"long-name slot", Short("LFN        ", 0x0F), QStringLiteral("<rejected>")},
        {"empty file with cluster 0", Short("EMPTY   TXT", 0x20, 0, 0), QStringLiteral("EMPTY.TXT")},
        {"non-empty file with cluster 0", Short("LOST    TXT", 0x20, 0, 10), QStringLiteral("<rejected>")},
        {"folder with cluster 0", Short("NOWHERE    ", 0x10, 0, 0), QStringLiteral("<rejected>")},
        // A live file past the clusters is listed, for its save to fail with
        // its reason; a deleted one there is no entry.
        {"live file at the cluster limit", Short("FAR     TXT", 0x20, 1000), QStringLiteral("FAR.TXT")},
        {"live high word on FAT16", highWord, QStringLiteral("HIGH.TXT")},
        {"deleted file at the cluster limit", Short("\xE5" "AR     TXT", 0x20, 1000), QStringLiteral("<rejected>")},
        {"size beyond the data area", Short("BIG     TXT", 0x20, 5, 2000 * 512), QStringLiteral("BIG.TXT")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Parse(c.slot), c.name);
    }

    // No FAT can be read here: the chain is its first cluster, and the size
    // field is kept beside what that holds.
    tagNTDIR big{};
    EXPECT_EQ(Parse(Short("BIG     TXT", 0x20, 5, 2000 * 512), &big), QStringLiteral("BIG.TXT"));
    EXPECT_EQ(big.llSize, 512u);
    EXPECT_EQ(SizeFieldBeyond(big), 2000u * 512);
    // This size equals the whole data area, 1947 sectors, and is kept in full though no chain can
    // be read; BIG with 2000 sectors is cut to its one 512-byte cluster.
    tagNTDIR fits{};
    EXPECT_EQ(Parse(Short("FITS    TXT", 0x20, 5, 1947 * 512), &fits), QStringLiteral("FITS.TXT"));
    EXPECT_EQ(fits.llSize, 1947u * 512) << "a size the data area can hold is the entry's own";
    EXPECT_EQ(SizeFieldBeyond(fits), 0u);

    tagNTDIR e{};
    EXPECT_EQ(Parse(deletedDoc, &e), QStringLiteral("XBC.DOC"));
    EXPECT_EQ(e.bFlags & 0x01, 0x01);
    EXPECT_EQ(e.llLocation, 5) << "no candidate confirmed another start";
    EXPECT_EQ(e.bAttributes, 0x20);
    EXPECT_EQ(e.dwCreateDate, e.dwModDate) << "FAT16 has no creation date";
    EXPECT_EQ(e.dwCreateTime, e.dwModTime);
}

TEST_F(FatDirEntry, LongNamesCountOnlyWhenTheyBelongToTheEntry)
{
    const QByteArray shortSlot = Short("LONGFI~1TXT");
    // Taken while the first byte is still L. The deleted case further down reuses it, since a
    // checksum over the slot with 0xE5 in front would come out different.
    const quint8 sum = Checksum(shortSlot);
    const QString name = QStringLiteral("A long file name, ünïcödé.txt");
    EXPECT_EQ(Parse(LongSlots(name, sum) + shortSlot), name);

    // A slot left from an older name (its checksum is another entry's).
    EXPECT_EQ(Parse(LongSlots(QStringLiteral("stale name.txt"), quint8(sum + 1)) + shortSlot),
              QStringLiteral("LONGFI~1.TXT"));
    // Ordinals out of order.
    QByteArray swapped = LongSlots(name, sum);
    // The three slots now read 0x02, 0x43, 0x01. Their checksums still match, so the ordinals are
    // the sole reason to drop the name.
    swapped = swapped.mid(32, 32) + swapped.mid(0, 32) + swapped.mid(64);
    EXPECT_EQ(Parse(swapped + shortSlot), QStringLiteral("LONGFI~1.TXT"));
    // Stale slots before a complete run do not join it.
    EXPECT_EQ(Parse(LongSlots(QStringLiteral("older"), sum) + LongSlots(QStringLiteral("new.txt"), sum) + shortSlot),
              QStringLiteral("new.txt"));

    // Deleted: ordinals and the name's first byte are gone; the checksums of
    // the run still agree, and the run ends at the slot that ends the name.
    QByteArray deletedShort = shortSlot;
    deletedShort[0] = char(0xE5);
    EXPECT_EQ(Parse(LongSlots(QStringLiteral("zzz"), quint8(sum + 7), true) + LongSlots(name, sum, true) + deletedShort),
              name);

    // 20 slots (260 units) are accepted and cut to 255; 21 slots reject the entry.
    EXPECT_EQ(Parse(LongSlots(QString(260, QLatin1Char('n')), sum) + shortSlot), QString(255, QLatin1Char('n')));
    // 270 units are padded to 273, which is 21 slots.
    EXPECT_EQ(Parse(LongSlots(QString(270, QLatin1Char('n')), sum) + shortSlot), QStringLiteral("<rejected>"));
}

TEST_F(FatDirEntry, ShortEntryTestsAndDirectoryClusters)
{
    // A small volume file: cluster c starts at sector 53 + (c - 2).
    TempDir dir;
    // Sector 0 stays zero, so the image has no boot sector to take a geometry from. A cluster is
    // one sector of 16 slots, and slots left unwritten read as end markers.
    QByteArray image(2000 * 512, '\0');
    auto at = [](quint32 cluster) { return qsizetype(53 + cluster - 2) * 512; };
    image.replace(at(10), 32, Short(".          ", 0x10, 10));
    image.replace(at(10) + 32, 32, Short("..         ", 0x10, 0));
    image.replace(at(20), 32, Short("ONE     TXT", 0x20, 5, 100));
    image.replace(at(20) + 32, 32, QByteArray(32, '\xAB'));
    image.replace(at(30), 32, Short("ONE     TXT", 0x20, 5, 100));
    image.replace(at(40), 32, Short("ONE     TXT", 0x20, 5, 100));
    image.replace(at(40) + 32, 32, Short("TWO     TXT", 0x20, 6, 0));
    QFile file(dir.file(QStringLiteral("vol.img")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(image);
    file.close();
    fs.Initialize(App().ScanRequestFor(0, 2000, file.fileName(), false));
    // Repeats the fixture's values after Initialize, so the clusters above are looked up with a
    // data start of 53 whatever Initialize left in these fields.
    SetUp();

    QByteArray undated = Short("FILE    TXT");
    undated[24] = 0;
    undated[25] = 0;
    // Verdict 1 is a believable entry, 0 one with a field that rules it out, and 2 covers
    // long-name slots, labels and empty files without a cluster. The folder cases read the image:
    // cluster 10 starts with . and .., cluster 20 with a file entry.
    struct Case {
        const char* what;
        QByteArray slot;
        int verdict;
    } const cases[] = {
        {"file", Short("FILE    TXT"), 1},
        {"zero byte in the 8.3 name", Short("FI\0E    TXT"), 0},
        {"star in an archive entry's name", Short("FI*E    TXT"), 0},
        {"no write date", undated, 0},
        {"attribute 7 or below", Short("FILE    TXT", 0x01), 0},
        {"folder whose cluster starts with . and ..", Short("SUB        ", 0x10, 10), 1},
        {"folder whose cluster does not", Short("SUB        ", 0x10, 20), 0},
        {"long-name slot", Short("LFN        ", 0x0F), 2},
        {"volume label", Short("LABEL      ", 0x08), 2},
        {"empty file without a cluster", Short("EMPTY   TXT", 0x20, 0, 0), 2},
        {"cluster above the highest", Short("FAR     TXT", 0x20, 1001), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fs.CheckShortEntry(reinterpret_cast<const unsigned char*>(c.slot.constData()), 1000), c.verdict);
    }

    // A cluster that opens with . and .. is not reported, although it belongs to a folder.
    // Elsewhere one good entry is not enough: another entry or an end marker must follow it.
    EXPECT_FALSE(fs.IsDirectoryCluster(10)) << "a folder's own first cluster";
    EXPECT_FALSE(fs.IsDirectoryCluster(20)) << "one entry followed by garbage";
    EXPECT_TRUE(fs.IsDirectoryCluster(30)) << "one entry followed by an end marker";
    EXPECT_TRUE(fs.IsDirectoryCluster(40)) << "two entries";
}

} // namespace
