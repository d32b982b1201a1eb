#include "CarvingPass.h"
#include "TestSupport.h"

#include "recovery/fs/carving/RawFileSys.h"
#include "recovery/fs/carving/WindowReader.h"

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
    const PlacedSamples placed = PlaceSamples(dir.file(QStringLiteral("quark.img")), samples, 71);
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

} // namespace
