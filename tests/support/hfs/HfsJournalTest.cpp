#include "HfsVolumeBuilder.h"

#include "TestFiles.h"
#include "TestSupport.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace {

quint32 Be32(const QByteArray& b, qint64 at) { return qFromBigEndian<quint32>(b.constData() + at); }
quint64 Be64(const QByteArray& b, qint64 at) { return qFromBigEndian<quint64>(b.constData() + at); }
quint16 Le16(const QByteArray& b, qint64 at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 Le32(const QByteArray& b, qint64 at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint64 Le64(const QByteArray& b, qint64 at) { return qFromLittleEndian<quint64>(b.constData() + at); }

quint32 FsstatNumber(const QString& image, const QString& label)
{
    for (const QString& line : HostToolOutput(QStringLiteral("fsstat"), {image}).split(QLatin1Char('\n')))
        if (line.startsWith(label + QLatin1Char(':')))
            return line.mid(label.size() + 1).trimmed().toUInt();
    return 0;
}

struct JournalCase {
    const char* name;
    quint32 blockSize;
    quint32 sectorSize;
};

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
    journal.transactions = {{{{0, c.blockSize, {}, {}}}, {}, {}, {}},
                            {{{1024 / c.sectorSize, c.sectorSize, {}, {}}}, {}, {}, {}}};
    options.journal = journal;
    HfsVolumeBuilder b(options);
    b.AddFile(HfsVolumeBuilder::kRootFolder, QStringLiteral("a.txt"), QByteArray(5000, 'a'));

    TempDir dir;
    const QString intactPath = dir.file(QStringLiteral("intact.img"));
    ASSERT_TRUE(b.Write(intactPath).error.isEmpty());
    const quint32 infoBlock = FsstatNumber(intactPath, QStringLiteral("Journal Info Block"));
    ASSERT_NE(infoBlock, 0u) << "fsstat names no journal info block";
    ASSERT_EQ(FsstatNumber(intactPath, QStringLiteral("Allocation Block Size")), c.blockSize);

    options.zeroPrimaryHeader = options.zeroAlternateHeader = true;
    const QString damagedPath = dir.file(QStringLiteral("damaged.img"));
    HfsVolumeBuilder damagedBuilder(options);
    damagedBuilder.AddFile(HfsVolumeBuilder::kRootFolder, QStringLiteral("a.txt"), QByteArray(5000, 'a'));
    ASSERT_TRUE(damagedBuilder.Write(damagedPath).error.isEmpty());
    const QByteArray intact = ExistingFileContents(intactPath);
    const QByteArray img = ExistingFileContents(damagedPath);
    ASSERT_EQ(img.size(), intact.size());
    EXPECT_EQ(img.mid(1024, 512), QByteArray(512, '\0'));
    EXPECT_EQ(img.mid(img.size() - 1024, 512), QByteArray(512, '\0'));

    const qint64 info = qint64(infoBlock) * c.blockSize;
    EXPECT_EQ(Be32(img, info), 1u) << "journal in this file system";
    const qint64 jh = qint64(Be64(img, info + 36));
    ASSERT_GT(jh, 0);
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
    qint64 at = qint64(Le64(img, jh + 8));
    for (const auto& copy : copies) {
        const qint64 blhdr = jh + at;
        EXPECT_EQ(Le16(img, blhdr), 16384 / 16 - 1) << "max_blocks";
        EXPECT_EQ(Le16(img, blhdr + 2), 2) << "num_blocks: the chain entry and one block";
        EXPECT_EQ(Le64(img, blhdr + 32), copy.bnum);
        EXPECT_EQ(Le32(img, blhdr + 40), copy.bsize);
        EXPECT_EQ(Le32(img, blhdr + 4), blhdrSize + copy.bsize) << "bytes_used";
        const QByteArray data = img.mid(blhdr + blhdrSize, int(copy.bsize));
        EXPECT_EQ(data, intact.mid(qint64(copy.bnum * ss), int(copy.bsize)));
        if (copy.bnum * ss + copy.bsize > 1024) {   // a 512-byte block 0 ends before the header
            EXPECT_EQ(data.mid(int(1024 - copy.bnum * ss), 2), QByteArray("H+"));
        }
        at += Le32(img, blhdr + 4);
    }
    EXPECT_EQ(qint64(Le64(img, jh + 16)), at) << "end follows the last transaction";
}

const JournalCase kJournalCases[] = {
    {"blocks4096_sectors512", 4096, 512},
    {"blocks512_sectors512", 512, 512},
    {"blocks8192_sectors4096", 8192, 4096},
    {"blocks4096_sectors4096", 4096, 4096},
};

INSTANTIATE_TEST_SUITE_P(Shapes, HfsJournalCopies, ::testing::ValuesIn(kJournalCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
