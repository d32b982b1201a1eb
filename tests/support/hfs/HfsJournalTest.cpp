/*
 * Checks the journal that the volume builder writes by reading the raw image back. The
 * parameterised test zeroes both volume headers, finds the journal through the info block number
 * that fsstat reports for an intact twin, and walks the transactions to compare their blocks with
 * that twin. The second test overrides one journal field per case and reads it back at the place
 * the layout gives.
 */
#include "HfsToolImages.h"
#include "HfsVolumeBuilder.h"

#include "TestFiles.h"
#include "TestSupport.h"

#include <QtEndian>

#include <functional>

#include <gtest/gtest.h>

namespace {

// These readers do no bounds check; the offset and the width after it must lie within the bytes.
quint32 Be32(const QByteArray& b, qint64 at) { return qFromBigEndian<quint32>(b.constData() + at); }
quint64 Be64(const QByteArray& b, qint64 at) { return qFromBigEndian<quint64>(b.constData() + at); }
quint16 Le16(const QByteArray& b, qint64 at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 Le32(const QByteArray& b, qint64 at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint64 Le64(const QByteArray& b, qint64 at) { return qFromLittleEndian<quint64>(b.constData() + at); }

struct JournalCase {
    const char* name;
    quint32 blockSize;
    quint32 sectorSize;
};

// GoogleTest calls this to print a parameter, so a failing case shows its name instead of a dump
// of the struct's bytes.
void PrintTo(const JournalCase& c, std::ostream* os)
{
    *os << c.name;
}

class HfsJournalCopies : public ::testing::TestWithParam<JournalCase>
{
};

// Both headers zeroed; the journal, walked by the published layout from the
// journal info block The Sleuth Kit names, still holds the volume's block 0
// (header at byte 1024) and the header's own sector, each in a transaction.
TEST_P(HfsJournalCopies, HeaderCopiesSitInTransactionsWhenBothHeadersAreZeroed)
{
    const JournalCase& c = GetParam();
    HfsVolumeOptions options;
    options.blockSize = c.blockSize;
    options.sectorSize = c.sectorSize;
    HfsJournalOptions journal;
    journal.blhdrSize = 16384;
    // With 512-byte sectors the second block is number 1024 / 512 = 2, the header alone. With
    // 4096-byte sectors it is 1024 / 4096 = 0, and the header lies 1024 bytes into the copy.
    journal.transactions = {{{{0, c.blockSize, {}, {}}}, {}, {}, {}},
                            {{{1024 / c.sectorSize, c.sectorSize, {}, {}}}, {}, {}, {}}};
    options.journal = journal;
    HfsVolumeBuilder b(options);
    b.AddFile(HfsVolumeBuilder::kRootFolder, QStringLiteral("a.txt"), QByteArray(5000, 'a'));

    TempDir dir;
    const QString intactPath = dir.file(QStringLiteral("intact.img"));
    ASSERT_TRUE(b.Write(intactPath).error.isEmpty());
    // A missing label gives an empty string, which converts to 0 and is caught by the next check.
    const quint32 infoBlock = FsstatValue(HostToolOutput(QStringLiteral("fsstat"), {intactPath}), QStringLiteral("Journal Info Block")).toUInt();
    ASSERT_NE(infoBlock, 0u) << "fsstat names no journal info block";
    ASSERT_EQ(FsstatValue(HostToolOutput(QStringLiteral("fsstat"), {intactPath}), QStringLiteral("Allocation Block Size"))
                  .toUInt(),
              c.blockSize);

    // The second volume has the same options and the same file, so both images share one layout
    // and the block number found in the intact one holds for the damaged one too.
    options.zeroPrimaryHeader = options.zeroAlternateHeader = true;
    const QString damagedPath = dir.file(QStringLiteral("damaged.img"));
    HfsVolumeBuilder damagedBuilder(options);
    damagedBuilder.AddFile(HfsVolumeBuilder::kRootFolder, QStringLiteral("a.txt"), QByteArray(5000, 'a'));
    ASSERT_TRUE(damagedBuilder.Write(damagedPath).error.isEmpty());
    const QByteArray intact = ExistingFileContents(intactPath);
    const QByteArray img = ExistingFileContents(damagedPath);
    ASSERT_EQ(img.size(), intact.size());
    EXPECT_EQ(img.mid(1024, 512), QByteArray(512, '\0'));
    // The alternate header starts 1024 bytes before the end of the volume, and the image is
    // nothing but the volume.
    EXPECT_EQ(img.mid(img.size() - 1024, 512), QByteArray(512, '\0'));

    const qint64 info = qint64(infoBlock) * c.blockSize;
    EXPECT_EQ(Be32(img, info), 1u) << "journal in this file system";
    // The info block holds the journal's byte offset at 36 and its size at 44, both big-endian,
    // while the fields of the journal itself are little-endian.
    const qint64 jh = qint64(Be64(img, info + 36));
    ASSERT_GT(jh, 0);
    // Keeps the header reads that follow inside the image even when the offset read is wrong.
    ASSERT_LT(jh + qint64(c.sectorSize), img.size());
    EXPECT_EQ(img.mid(jh, 4), QByteArray("\x78\x4C\x4E\x4A", 4));
    EXPECT_EQ(Le32(img, jh + 4), 0x12345678u);
    EXPECT_EQ(Le64(img, jh + 24), Be64(img, info + 44)) << "journal size";
    const quint32 blhdrSize = Le32(img, jh + 32);
    EXPECT_EQ(blhdrSize, 16384u);
    EXPECT_EQ(Le32(img, jh + 40), c.sectorSize) << "jhdr_size";

    // Oldest first: block 0, then the header's sector (bnum counts jhdr_size sectors).
    const quint32 ss = c.sectorSize;
    const struct {
        quint64 bnum;
        quint32 bsize;
    } copies[] = {{0, c.blockSize}, {1024 / ss, ss}};
    // Start and end count from the journal header, not from the volume's start, so jh is added for
    // every read.
    qint64 at = qint64(Le64(img, jh + 8));
    for (const auto& copy : copies) {
        const qint64 blhdr = jh + at;
        EXPECT_EQ(Le16(img, blhdr), 16384 / 16 - 1) << "max_blocks";
        EXPECT_EQ(Le16(img, blhdr + 2), 2) << "num_blocks: the chain entry and one block";
        // Entry 0 fills bytes 16 to 31 of the list header, so the first journaled block has its
        // number at 32 and its size at 40.
        EXPECT_EQ(Le64(img, blhdr + 32), copy.bnum);
        EXPECT_EQ(Le32(img, blhdr + 40), copy.bsize);
        EXPECT_EQ(Le32(img, blhdr + 4), blhdrSize + copy.bsize) << "bytes_used";
        const QByteArray data = img.mid(blhdr + blhdrSize, int(copy.bsize));
        // Compared with the intact image, because the damaged one holds zeros where the header
        // was.
        EXPECT_EQ(data, intact.mid(qint64(copy.bnum * ss), int(copy.bsize)));
        if (copy.bnum * ss + copy.bsize > 1024) {   // a 512-byte block 0 ends before the header
            EXPECT_EQ(data.mid(int(1024 - copy.bnum * ss), 2), QByteArray("H+"));
        }
        // Moves on by the stored bytes_used, as a reader of the journal would. With 4096-byte
        // blocks and 512-byte sectors the first list is at 512 and the second at 512 + 16384 +
        // 4096 = 20992.
        at += Le32(img, blhdr + 4);
    }
    EXPECT_EQ(qint64(Le64(img, jh + 16)), at) << "end follows the last transaction";
}

// The shapes cover a block equal to the sector and larger than it, and a header that starts a
// sector or lies within one.
const JournalCase kJournalCases[] = {
    {"blocks4096_sectors512", 4096, 512},
    {"blocks512_sectors512", 512, 512},
    {"blocks8192_sectors4096", 8192, 4096},
    {"blocks4096_sectors4096", 4096, 4096},
};

// The names become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Shapes, HfsJournalCopies, ::testing::ValuesIn(kJournalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every field a journal walk must distrust can be written as a test asks, while
// the transactions stay where the layout says: a bytes_used 0 chain, a cycle back
// to the first list, block counts and sizes past the list or the journal.
TEST(HfsJournalFields, HostileValuesAreWrittenWhereTheLayoutSays)
{
    constexpr quint32 kJournal = 512 * 1024;
    constexpr quint32 kBlhdr = 16384;
    struct Case {
        const char* name;
        std::function<void(HfsJournalOptions*)> set;
        bool header;   // the field is in the journal header, else in the second list header
        // Byte offset from the start of the header chosen by the flag above; the width that
        // follows selects the reader.
        int at;
        int bytes;
        quint64 value;
    };
    // The second list starts after the header's sector, the first list and its 4096-byte block.
    constexpr quint32 kSecond = 512 + kBlhdr + 4096;
    // For the cycle, bytes_used is 524288 - 20992 = 503296. Added to the second list's position it
    // gives the journal's size, where a reader wraps round to the first list behind the header
    // sector.
    const Case cases[] = {
        {"bytes_used 0", [](HfsJournalOptions* j) { j->transactions[1].bytesUsed = 0; }, false, 4, 4, 0},
        {"bytes_used back to the first list",
         [](HfsJournalOptions* j) { j->transactions[1].bytesUsed = kJournal - kSecond; }, false, 4, 4, kJournal - kSecond},
        {"num_blocks past the list", [](HfsJournalOptions* j) { j->transactions[1].numBlocks = 0xFFFF; }, false, 2, 2, 0xFFFF},
        {"max_blocks 2047", [](HfsJournalOptions* j) { j->transactions[1].maxBlocks = 2047; }, false, 0, 2, 2047},
        {"bsize past the journal",
         [](HfsJournalOptions* j) { j->transactions[1].blocks[0].bsizeField = 0x7FFFFE00; }, false, 40, 4, 0x7FFFFE00},
        {"bsize 0", [](HfsJournalOptions* j) { j->transactions[1].blocks[0].bsizeField = 0; }, false, 40, 4, 0},
        {"blhdr_size not a sector multiple", [](HfsJournalOptions* j) { j->blhdrSizeField = 1000; }, true, 32, 4, 1000},
        {"blhdr_size past the journal", [](HfsJournalOptions* j) { j->blhdrSizeField = 0xFFFFFE00; }, true, 32, 4, 0xFFFFFE00},
        {"jhdr_size 0", [](HfsJournalOptions* j) { j->jhdrSizeField = 0; }, true, 40, 4, 0},
        {"start past the end", [](HfsJournalOptions* j) { j->start = quint64(1) << 40; }, true, 8, 8, quint64(1) << 40},
        {"end before the start", [](HfsJournalOptions* j) { j->end = 0; }, true, 16, 8, 0},
    };
    for (const Case& c : cases) {
        HfsJournalOptions journal;
        journal.size = kJournal;
        journal.blhdrSize = kBlhdr;
        journal.transactions = {{{{0, 4096, {}, {}}}, {}, {}, {}}, {{{2, 512, {}, {}}}, {}, {}, {}}};
        // The setters index the second transaction and its first block, so they must run after the
        // transactions are filled in.
        c.set(&journal);
        HfsVolumeOptions options;
        options.journal = journal;
        TempDir dir;
        const QString path = dir.file(QStringLiteral("v.img"));
        const HfsVolumeLayout layout = HfsVolumeBuilder(options).Write(path);
        ASSERT_TRUE(layout.error.isEmpty()) << c.name << ": " << qPrintable(layout.error);
        const QByteArray img = ExistingFileContents(path);
        ASSERT_EQ(layout.journal.blockListOffsets.size(), 2) << c.name;
        // Pins the position that the cycle case was computed from; a list that had moved would
        // make its value meaningless.
        ASSERT_EQ(layout.journal.blockListOffsets[1], layout.journal.offset + kSecond) << c.name;
        const qint64 base = qint64(c.header ? layout.journal.offset : layout.journal.blockListOffsets[1]);
        const quint64 read = c.bytes == 2 ? Le16(img, base + c.at) : c.bytes == 4 ? Le32(img, base + c.at)
                                                                                : Le64(img, base + c.at);
        EXPECT_EQ(read, c.value) << c.name;
        // The journaled header sector is where the layout says, whatever the fields claim.
        EXPECT_EQ(img.mid(qint64(layout.journal.blockOffsets[1][0]), 512), img.mid(1024, 512)) << c.name;
    }
}

} // namespace
