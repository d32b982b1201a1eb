#include "support/hfs/HfsCatalogImage.h"
#include "support/hfs/HfsTestNodes.h"
#include "TestSupport.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/HfsForeignNodes.h"
#include "recovery/engine/fs/hfs/MacFileSys.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr quint32 kNodeSize = 4096;
constexpr quint64 kNodeSector = 24;   // where the leaf is written, in 512-byte sectors

struct VotedFile {
    quint64 size;
    quint32 blocks;      // of the first extent
    bool eightExtents;   // all eight data extents in use
    bool countsAll = false;   // with eight: the fork's block count counts them all (else the first's)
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
        if (files[i].countsAll)
            qToBigEndian<quint32>(files[i].blocks + 7, extents - 4);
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

// A file of two blocks or more votes for the one power of two from a sector
// whose blocks hold its data fork with less than one block to spare; a
// one-block file, which fits every block from its size up, and a file that
// fits none repeat the last vote; a fork of eight extents votes with its own
// block count, which counts those in the overflow file too, when that count
// is at least the eight's; empty forks do not vote; ties keep the smaller
// block; no vote gives the smallest block that holds each one-block fork,
// one sector without one.
TEST(HfsForeignNodes, BlockSizeVote)
{
    struct Case {
        const char* what;
        std::vector<VotedFile> files;
        quint32 sectors;
    } const cases[] = {
        {"4 KiB blocks", {{3 * 4096 - 100, 3, false}, {4096, 1, false}}, 8},
        {"8 KiB blocks", {{2 * 8192 - 5, 2, false}, {8192 + 1, 2, false}}, 16},
        {"2 KiB blocks after one-block files", {{14, 1, false}, {5, 1, false}, {5000, 3, false}}, 4},
        {"1 KiB blocks", {{3 * 1024 - 1, 3, false}}, 2},
        {"128 KiB blocks", {{(2 << 17) - 1, 2, false}}, 256},
        {"fits none: repeats the last vote", {{2 * 8192 - 5, 2, false}, {1, 1000, false}, {100, 1, false}}, 16},
        {"one-block files alone: the smallest block that holds them", {{100, 1, false}, {5000, 1, false}}, 16},
        {"a one-block file of a sector", {{512, 1, false}}, 1},
        {"tie keeps the smaller", {{2 * 4096 - 5, 2, false}, {2 * 8192 - 5, 2, false}}, 8},
        {"eight extents counted short of their blocks do not vote", {{100, 2, true}}, 1},
        {"eight extents vote with the fork's block count", {{100, 1, true}, {12 * 4096 - 100, 5, true, true}}, 8},
        {"empty fork does not vote", {{0, 0, false}}, 1},
    };
    for (const Case& c : cases) {
        TempDir dir;
        bool found = false;
        EXPECT_EQ(VoteOf(dir, c.files, &found), c.sectors) << c.what;
        EXPECT_TRUE(found) << c.what;
    }
}

// An HFS Plus volume header lies 1,024 bytes after its volume's start and a
// copy 1,024 bytes before its end; with 4 KiB sectors both sit inside a sector.
TEST(HfsForeignNodes, VolumeHeaderTellsWhereItsVolumeStarts)
{
    struct Case {
        const char* what;
        quint32 sectorSize;
        quint64 sector;      // absolute sector holding the copy
        quint32 offset;      // of the copy in that sector
        quint32 blockSize;
        quint32 blocks;
        quint64 asPrimary;   // 0: cannot head a volume
        quint64 asAlternate; // 0: cannot end a volume
    } const cases[] = {
        {"512: the header of a volume at 128", 512, 130, 0, 2048, 1479, 128, 0},
        {"512: the copy at the end of that volume", 512, 128 + 5914, 0, 2048, 1479, 6040, 128},
        {"4096: the header of a volume at 16", 4096, 16, 1024, 4096, 100, 16, 0},
        {"4096: the copy at its end", 4096, 115, 3072, 4096, 100, 0, 16},
        {"4096: blocks smaller than a sector", 4096, 16, 1024, 512, 800, 0, 0},
    };
    for (const Case& c : cases) {
        QByteArray sector(int(c.sectorSize), '\0');
        uchar* h = reinterpret_cast<uchar*>(sector.data()) + c.offset;
        qToBigEndian<quint16>(0x482B, h);
        qToBigEndian<quint16>(4, h + 2);
        qToBigEndian<quint32>(c.blockSize, h + 40);
        qToBigEndian<quint32>(c.blocks, h + 44);
        HfsVolumeHeaderSeen primary, alternate;
        HfsVolumeHeaderSeen::Read(c.sector, reinterpret_cast<const quint8*>(sector.constData()), c.sectorSize, &primary,
                                  &alternate);
        EXPECT_EQ(primary.sectors ? primary.start : 0, c.asPrimary) << c.what;
        EXPECT_EQ(alternate.sectors ? alternate.start : 0, c.asAlternate) << c.what;
        if (primary.sectors || alternate.sectors) {
            EXPECT_EQ(std::max(primary.sectors, alternate.sectors), quint64(c.blocks) * c.blockSize / c.sectorSize)
                << c.what;
        }
        // The pass notes through a signature test first: it keeps what Read takes.
        HfsVolumeHeadersSeen seen;
        seen.Note(c.sector, reinterpret_cast<const quint8*>(sector.constData()), c.sectorSize);
        EXPECT_EQ(seen.headers.size(), size_t(c.asPrimary != 0) + size_t(c.asAlternate != 0)) << c.what;
        // The same bytes one place off are no copy.
        sector.prepend('\0').chop(1);
        EXPECT_FALSE(HfsVolumeHeaderSeen::MayHold(reinterpret_cast<const quint8*>(sector.constData()), c.sectorSize))
            << c.what;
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

struct PlacedNode {
    quint64 sector;   // volume sector
    QByteArray bytes;
};

// Writes the nodes into a volume of `sectors` 512-byte sectors that starts at
// sector `start` of an image, then walks it as a foreign deep scan does: every
// sector in order through the probe, then the end of the walk (with the
// scan's stop flag `stop` raised when one is given).
void Walk(HfsForeignNodes& nodes, const TempDir& dir, quint64 start, quint64 sectors,
          const std::vector<PlacedNode>& placed, std::atomic<quint8>* stop = nullptr)
{
    const QString path = dir.file(QStringLiteral("volume.img"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite | QIODevice::Truncate) && f.resize(qint64(start + sectors) * 512));
    for (const PlacedNode& p : placed)
        ASSERT_TRUE(f.seek(qint64(start + p.sector) * 512) && f.write(p.bytes) == p.bytes.size());
    ASSERT_TRUE(nodes.Open(path, 512, start, sectors, 0, stop));
    for (quint64 v = 0; v < sectors; ++v) {
        ASSERT_TRUE(f.seek(qint64(start + v) * 512));
        const QByteArray sector = f.read(512);
        nodes.Probe(v, reinterpret_cast<const quint8*>(sector.constData()));
    }
    if (stop)
        *stop = 1;
    nodes.FinishWalk();
}

// Extents leaves as (absolute first sector, order number), in list order.
QList<std::pair<quint64, quint32>> ExtentsOrder(const HfsForeignNodes& nodes)
{
    QList<std::pair<quint64, quint32>> found;
    for (const ExtentsNodeInfo* e = nodes.ExtentsNodes(); e; e = e->pNext)
        found << std::make_pair(e->llFirstSector, e->dwOrder);
    return found;
}

// An extents tree of 4,096-byte nodes (8 sectors) whose header node lies at
// volume sector 400, so node n starts at 400 + 8n; the live leaves chain
// node 3 -> 1 -> 2, a stray leaf at 1500 hangs on no link. A journal at 2000
// holds an old copy of the first leaf and a catalog leaf. The volume starts
// at image sector 64, so every node sector is 64 further on.
TEST(HfsForeignNodes, ExtentsLeavesFollowTheTreeAndTheJournalsComeLast)
{
    App().bStopFlag = 0;
    HfsCatalogImage catalog(kNodeSize);
    catalog.Folder(1, 16, QStringLiteral("Kept"));
    const QByteArray catalogLeaf = catalog.Node(0);
    const quint32 unordered = MacFileSys::kUnorderedExtentsNode;
    constexpr quint64 start = 64;
    struct Case {
        const char* what;
        QByteArray header;
        quint32 lastForward;   // the forward link of node 2
        quint64 headerSector;
        QList<std::pair<quint64, quint32>> expected;
    } const cases[] = {
        {"chain", TreeHeaderNode(10), 0, start + 400,
         {{start + 424, 1}, {start + 408, 2}, {start + 416, 3}, {start + 1500, 4}, {start + 2016, unordered}}},
        {"link back to the first leaf", TreeHeaderNode(10), 3, start + 400,
         {{start + 424, 1}, {start + 408, 2}, {start + 416, 3}, {start + 1500, 4}, {start + 2016, unordered}}},
        {"catalog header only: backward-link order", TreeHeaderNode(516), 0, 0,
         {{start + 424, unordered}, {start + 416, unordered}, {start + 408, unordered}, {start + 1500, unordered},
          {start + 2016, unordered}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        HfsForeignNodes nodes;
        Walk(nodes, dir, start, 3000,
             {{400, c.header},
              {408, ExtentsLeaf(2, 3, 1)},
              {416, ExtentsLeaf(c.lastForward, 1, 1)},
              {424, ExtentsLeaf(1, 0, 1)},
              {1500, ExtentsLeaf(0, 7, 1)},
              {2000, JournalHeader(64 * 512)},
              {2016, ExtentsLeaf(1, 0, 1)},
              {2032, catalogLeaf}});
        EXPECT_EQ(nodes.ExtentsHeaderSector(), c.headerSector);
        EXPECT_EQ(ExtentsOrder(nodes), c.expected);
        ASSERT_TRUE(nodes.HasCatalogNodes());
        EXPECT_EQ(nodes.CatalogRuns()->llFirstSector, start + 2032) << "the journal's catalog leaf";
    }
}

// A journal whose size runs past the volume is probed to the volume's end;
// a stop before the end of the walk leaves the journal alone.
TEST(HfsForeignNodes, JournalPassStaysInTheVolumeAndHonoursStop)
{
    struct Case {
        const char* what;
        bool stop;
        QList<quint64> expected;
    } const cases[] = {
        {"runs to the end", false, {100, 1000}},
        {"stopped", true, {100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        HfsForeignNodes nodes;
        std::atomic<quint8> stop{0};
        Walk(nodes, dir, 0, 1008,
             {{100, ExtentsLeaf(0, 5, 1)}, {900, JournalHeader(quint64(1) << 62)}, {1000, ExtentsLeaf(0, 6, 1)}},
             c.stop ? &stop : nullptr);
        QList<quint64> found;
        for (const ExtentsNodeInfo* e = nodes.ExtentsNodes(); e; e = e->pNext)
            found << e->llFirstSector;
        EXPECT_EQ(found, c.expected);
    }
}

} // namespace
