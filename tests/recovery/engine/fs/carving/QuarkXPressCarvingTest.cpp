#include "CarvingPass.h"
#include "TestSupport.h"

#include "recovery/engine/fs/carving/RawFileSys.h"
#include "recovery/engine/fs/carving/WindowReader.h"

#include <QFile>
#include <QtEndian>

#include <atomic>

#include <gtest/gtest.h>

namespace {

// A QuarkXPress C, D or E document: the header with its version mark, the
// field at 1052 that picks where the first link is read, and links at the
// positions given.
struct Quark {
    bool big;
    char version;
    QByteArray bytes = QByteArray(64 * 1024, '\x5E');

    Quark(bool bigEndian, char v) : big(bigEndian), version(v)
    {
        bytes.replace(0, 8, big ? QByteArray("\0\0MMXPR3", 8) : QByteArray("\0\0IIXPR3", 8));
        const char pad = '\0';
        const char mark[5] = {big ? pad : v, big ? v : pad, big ? pad : v, big ? v : pad, 'X'};
        bytes.replace(8, 5, QByteArray(mark, 5));
    }
    Quark& U32(int at, quint32 v)
    {
        if (big)
            qToBigEndian(v, bytes.data() + at);
        else
            qToLittleEndian(v, bytes.data() + at);
        return *this;
    }
    // A relative link: FF in the top byte, then a count of 1 KiB blocks.
    Quark& Relative(int at, quint16 blocks)
    {
        U32(at, 0xFF000000u);
        if (big)
            qToBigEndian(blocks, bytes.data() + at + 4);
        else
            qToLittleEndian(blocks, bytes.data() + at + 4);
        return *this;
    }
};

TEST(QuarkXPressCarving, BlockChainsAndTheirTails)
{
    const struct {
        const char* name;
        QByteArray bytes;
        quint64 length;   // 0: no file
    } cases[] = {
        // Plain rule: first link from 25,596, an absolute link, the end: + 512,000.
        {"C little-endian, absolute link",
         Quark(false, 'C').U32(1052, 5000).U32(25596, 30).U32(30 * 1024 - 4, 40).U32(40 * 1024 - 4, 0).bytes,
         40 * 1024 - 4 + 512000},
        // Small rule: first link at 1060 + the field at 1052; a D document starts one block on.
        {"D little-endian, relative link",
         Quark(false, 'D').U32(1052, 10).U32(1070, 20).Relative(21 * 1024 - 4, 3).U32(24 * 1024 - 4, 0).bytes,
         24 * 1024 - 4 + 102400},
        {"E big-endian", Quark(true, 'E').U32(1052, 5000).U32(35836, 50).U32(50 * 1024 - 4, 0).bytes,
         50 * 1024 - 4 + 512000},
        {"relative link of 0", Quark(false, 'C').U32(1052, 5000).U32(25596, 30).Relative(30 * 1024 - 4, 0).bytes, 0},
        {"link back", Quark(true, 'D').U32(1052, 5000).U32(32764, 40).U32(40 * 1024 - 4, 30).bytes, 0},
        {"link too large", Quark(false, 'E').U32(1052, 5000).U32(35836, 30).U32(30 * 1024 - 4, 524288000).bytes, 0},
        {"no version mark", Quark(false, 'F').U32(1052, 5000).U32(25596, 30).U32(30 * 1024 - 4, 0).bytes, 0},
    };
    QList<QByteArray> samples;
    for (const auto& c : cases)
        samples << c.bytes;
    TempDir dir;
    const PlacedSamples placed = PlaceSamples(dir.file(QStringLiteral("quark.img")), samples, 71, 512, 1 << 20);
    const QList<CarvedFind> finds = CarveImage(placed.path, ShippedTypes());
    for (int i = 0; i < samples.size(); ++i) {
        const CarvedFind* f = FindAtSector(finds, placed.sectors[i]);
        if (cases[i].length == 0) {
            EXPECT_EQ(f, nullptr) << cases[i].name;
            continue;
        }
        ASSERT_NE(f, nullptr) << cases[i].name;
        EXPECT_EQ(f->length, cases[i].length) << cases[i].name;
        EXPECT_EQ(f->extension, QLatin1String("QXP")) << cases[i].name;
    }
}

// A QuarkXPress A or B document (or a big-endian 9.8 one): the signature,
// the mark at 8, the key at 128 and bytes put where the cases say.
struct QuarkAb {
    bool big;
    QByteArray bytes = QByteArray(4096, '\x5E');

    QuarkAb(bool bigEndian, const QByteArray& mark) : big(bigEndian)
    {
        bytes.replace(0, 8, big ? QByteArray("\0\0MMXPR3", 8) : QByteArray("\0\0IIXPR3", 8));
        bytes.replace(8, mark.size(), mark);
    }
    QuarkAb& Put(int at, const QByteArray& b)
    {
        bytes.replace(at, b.size(), b);
        return *this;
    }
    QuarkAb& U16(int at, quint16 v)
    {
        if (big)
            qToBigEndian(v, bytes.data() + at);
        else
            qToLittleEndian(v, bytes.data() + at);
        return *this;
    }
};

const QByteArray kZero4("\0\0\0\0", 4);
const QByteArray kFF("\xFF\xFF", 2);
const QByteArray kNone("\0\0", 2);

// 256-byte block chains: the key found after 252 (little-endian: followed by
// one of the four start patterns; big-endian: in a block holding FF FF), then
// 00 00 before an absolute block number, FF FF before a count of blocks.
TEST(QuarkXPressCarving, AbBlockChains)
{
    const QByteArray markA_le("A\0A\0DC", 6);
    const QByteArray markB_le("B\0B\0DC", 6);
    const QByteArray markA_be("\0A\0ADC", 6);
    const QByteArray markB_be("\0B\0BDC", 6);
    const QByteArray mark98("\0\x39\0\x38", 4);
    const struct {
        const char* name;
        QByteArray bytes;
        int typeId;
        quint64 length;   // 0: no file
    } cases[] = {
        // Key 8 at 1020 with zeros after it: the chain starts at the mark
        // 00 00 ending block 3, whose link (the key) leads to 2046, FF FF
        // there counts 3 blocks on to 2814, 00 00 with link 0 ends.
        {"A little-endian", QuarkAb(false, markA_le).U16(128, 8).U16(1020, 8).Put(1022, kZero4)
                                .Put(2046, kFF).U16(2048, 3).Put(2814, kNone).U16(2812, 0).bytes,
         110, 2814 + 2 + 102400},
        // A key at 300 without a start pattern sends the search to the next block.
        {"B little-endian, relative links", QuarkAb(false, markB_le).U16(128, 0x7C41).U16(300, 0x7C41)
                                                .U16(600, 0x7C41).Put(602, kZero4).Put(766, kFF).U16(768, 4)
                                                .Put(1790, kFF).U16(1792, 0).bytes,
         111, 1790 + 4 + 102400},
        {"little-endian, no link at the first block end",
         QuarkAb(false, markA_le).U16(128, 0x7C41).U16(600, 0x7C41).Put(602, kZero4).bytes, 110, 102400},
        {"little-endian, link to its own block",
         QuarkAb(false, markA_le).U16(128, 0x7C41).U16(600, 0x7C41).Put(602, kZero4).Put(766, kNone).U16(764, 3).bytes,
         0, 0},
        {"little-endian, no A or B mark",
         QuarkAb(false, QByteArray("C\0C\0DC", 6)).U16(128, 0x7C41).U16(600, 0x7C41).Put(602, kZero4).bytes, 0, 0},
        // Key at 700 in block 2, which holds FF FF at 764: 2 blocks on to
        // 1276, 00 00 with block 9 to 2300, 00 00 with link 0 ends.
        {"A big-endian", QuarkAb(true, markA_be).U16(128, 0x7C41).U16(400, 0x7C41).U16(700, 0x7C41)
                             .Put(764, kFF).U16(768, 2).Put(1276, kNone).U16(1278, 9).Put(2300, kNone).U16(2302, 0)
                             .bytes,
         107, 2300 + 2 + 102400},
        {"B big-endian, link back",
         QuarkAb(true, markB_be).U16(128, 0x7C41).U16(700, 0x7C41).Put(764, kNone).U16(766, 2).Put(600, kFF).bytes,
         0, 0},
        // FF at 766 (510 + 256): 3 blocks on to 1534, 00 with block 8 to
        // 2046, FF with 2 blocks to 2558, 00 00 ends.
        {"9.8 big-endian", QuarkAb(true, mark98).Put(766, "\xFF").U16(768, 3).Put(1534, QByteArray("\0\x08", 2))
                               .Put(2046, "\xFF").U16(2048, 2).Put(2558, kNone).bytes,
         109, 2558 + 20482},
        {"9.8 big-endian, other byte ends", QuarkAb(true, mark98).Put(766, "\xFF").U16(768, 3).bytes, 109,
         768 + 20480},
        {"9.8 big-endian, block number back",
         QuarkAb(true, mark98).Put(766, "\xFF").U16(768, 3).Put(1534, QByteArray("\0\x01", 2)).bytes, 0, 0},
    };
    QList<QByteArray> samples;
    for (const auto& c : cases)
        samples << c.bytes;
    TempDir dir;
    const PlacedSamples placed = PlaceSamples(dir.file(QStringLiteral("quark-ab.img")), samples, 107, 512, 1 << 20);
    const QList<CarvedFind> finds = CarveImage(placed.path, ShippedTypes());
    for (int i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const CarvedFind* f = FindAtSector(finds, placed.sectors[i]);
        if (cases[i].length == 0) {
            EXPECT_EQ(f, nullptr);
            continue;
        }
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->typeId, cases[i].typeId);
        EXPECT_EQ(f->length, cases[i].length);
        EXPECT_EQ(f->extension, QLatin1String("QXD"));
    }
}

} // namespace
