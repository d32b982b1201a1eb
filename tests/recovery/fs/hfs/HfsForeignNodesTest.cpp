#include "HfsCatalogImage.h"
#include "TestSupport.h"

#include "recovery/fs/hfs/HfsForeignNodes.h"

#include <QFile>
#include <QtEndian>

#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr quint32 kNodeSize = 4096;
constexpr quint64 kNodeSector = 24;   // where the leaf is written, in 512-byte sectors

struct VotedFile {
    quint64 size;
    quint32 blocks;      // of the first extent
    bool eightExtents;   // all eight data extents in use
};

// The data record of record `index` of a leaf node the catalog image made.
char* RecordData(QByteArray& node, int index)
{
    const quint16 at = qFromBigEndian<quint16>(node.constData() + kNodeSize - 2 - 2 * index);
    const quint16 keyLength = qFromBigEndian<quint16>(node.constData() + at);
    return node.data() + at + 2 + keyLength;
}

// A leaf of the given files, written at kNodeSector of a small image, found
// through the probe of its last sector and voted on.
quint32 VoteOf(const TempDir& dir, const std::vector<VotedFile>& files, bool* found)
{
    HfsCatalogImage catalog(kNodeSize);
    catalog.Folder(1, 2, QStringLiteral("Volume"));
    for (size_t i = 0; i < files.size(); ++i)
        catalog.File(2, quint32(100 + i), QStringLiteral("f%1").arg(i), files[i].size, nullptr, 0, 50, files[i].blocks);
    QByteArray& node = catalog.Node(0);
    for (size_t i = 0; i < files.size(); ++i) {
        if (!files[i].eightExtents)
            continue;
        char* extents = RecordData(node, int(i) + 1) + 104;
        for (int k = 1; k < 8; ++k) {
            qToBigEndian<quint32>(quint32(60 + k), extents + 8 * k);
            qToBigEndian<quint32>(1, extents + 8 * k + 4);
        }
    }
    const QString path = dir.file(QStringLiteral("leaf.img"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(64 * 1024) && f.seek(kNodeSector * 512));
    f.write(node);
    f.close();

    HfsForeignNodes nodes;
    EXPECT_TRUE(nodes.Open(path, 512, 0, 128));
    const quint64 last = kNodeSector + kNodeSize / 512 - 1;
    *found = nodes.Probe(last, reinterpret_cast<const quint8*>(node.constData()) + kNodeSize - 512);
    return nodes.VoteBlockSectors();
}

// Each file votes for the first of 8, 16, 32 and 64 sectors whose blocks
// hold its data fork with less than one block to spare; a file that fits
// none repeats the last vote; forks of eight extents and empty forks do not
// vote; ties keep the smaller block; no vote gives one sector.
TEST(HfsForeignNodes, BlockSizeVote)
{
    struct Case {
        const char* what;
        std::vector<VotedFile> files;
        quint32 sectors;
    } const cases[] = {
        {"4 KiB blocks", {{3 * 4096 - 100, 3, false}, {4096, 1, false}}, 8},
        {"8 KiB blocks", {{2 * 8192 - 5, 2, false}, {8192 + 1, 2, false}}, 16},
        {"fits none: repeats the last vote", {{2 * 8192 - 5, 2, false}, {1, 1000, false}, {100, 1, false}}, 16},
        {"tie keeps the smaller", {{100, 1, false}, {5000, 1, false}}, 8},
        {"eight extents do not vote", {{100, 1, true}}, 1},
        {"empty fork does not vote", {{0, 0, false}}, 1},
    };
    for (const Case& c : cases) {
        TempDir dir;
        bool found = false;
        EXPECT_EQ(VoteOf(dir, c.files, &found), c.sectors) << c.what;
        EXPECT_TRUE(found) << c.what;
    }
}

// A sector that does not end in offset 14, or a node cut short by the
// volume's start, is not taken; a leaf is, once.
TEST(HfsForeignNodes, ProbeTakesOnlyWholeLeaves)
{
    TempDir dir;
    HfsCatalogImage catalog(kNodeSize);
    catalog.Folder(1, 2, QStringLiteral("Volume"));
    const QByteArray node = catalog.Node(0);
    const QString path = dir.file(QStringLiteral("leaf.img"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(64 * 1024) && f.seek(kNodeSector * 512));
    f.write(node);
    f.close();
    const auto* tail = reinterpret_cast<const quint8*>(node.constData()) + kNodeSize - 512;
    const quint64 last = kNodeSector + kNodeSize / 512 - 1;

    HfsForeignNodes nodes;
    ASSERT_TRUE(nodes.Open(path, 512, 0, 128));
    const std::vector<quint8> zero(512, 0);
    EXPECT_FALSE(nodes.Probe(last, zero.data()));
    EXPECT_FALSE(nodes.Probe(last - 1, tail)) << "no leaf ends one sector early";
    EXPECT_TRUE(nodes.Probe(last, tail));
    ASSERT_TRUE(nodes.HasCatalogNodes());
    EXPECT_EQ(nodes.CatalogRuns()->llFirstSector, kNodeSector);
    EXPECT_EQ(nodes.CatalogRuns()->dwSectorCount, kNodeSize / 512);
    EXPECT_EQ(nodes.CatalogRuns()->pNext, nullptr);

    // A volume that starts inside the node leaves it cut short.
    HfsForeignNodes inside;
    ASSERT_TRUE(inside.Open(path, 512, kNodeSector + 1, 100));
    EXPECT_FALSE(inside.Probe(last - kNodeSector - 1, tail));
}

} // namespace
