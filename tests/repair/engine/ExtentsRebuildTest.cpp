#include "BTreeCheck.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "repair/engine/ExtentsRebuild.h"
#include "repair/engine/TreeSource.h"

#include <QFile>
#include <QSet>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

const std::atomic<bool> kGo{false};

struct Key {
    quint32 id;
    quint8 fork;
    quint32 start;
    bool operator==(const Key& o) const { return id == o.id && fork == o.fork && start == o.start; }
};

void PrintTo(const Key& k, std::ostream* out)
{
    *out << "(" << k.id << ", " << int(k.fork) << ", " << k.start << ")";
}

// An extents record; `tag` marks its first extent so that copies can be told apart.
QByteArray Record(const Key& k, quint32 tag = 7)
{
    QByteArray r(76, '\0');
    qToBigEndian<quint16>(10, r.data());
    r[2] = char(k.fork);
    qToBigEndian<quint32>(k.id, r.data() + 4);
    qToBigEndian<quint32>(k.start, r.data() + 8);
    qToBigEndian<quint32>(tag, r.data() + 12);
    qToBigEndian<quint32>(1, r.data() + 16);
    return r;
}

Key KeyOf(const QByteArray& r)
{
    return {qFromBigEndian<quint32>(r.constData() + 4), quint8(r.at(2)), qFromBigEndian<quint32>(r.constData() + 8)};
}

int ExtentsKeyCompare(const uchar* a, const uchar* b)
{
    const Key x{qFromBigEndian<quint32>(a + 4), a[2], qFromBigEndian<quint32>(a + 8)};
    const Key y{qFromBigEndian<quint32>(b + 4), b[2], qFromBigEndian<quint32>(b + 8)};
    if (x.id != y.id)
        return x.id < y.id ? -1 : 1;
    if (x.fork != y.fork)
        return x.fork < y.fork ? -1 : 1;
    return x.start == y.start ? 0 : x.start < y.start ? -1 : 1;
}

// An old leaf: slot i at 14 + 76 i holds slots[i] (an empty slot stays zero);
// the offsets table lists the first `listed` slots (all when -1).
QByteArray Leaf(quint32 nodeSize, const QList<QByteArray>& slotBytes, int listed = -1)
{
    QByteArray n(int(nodeSize), '\0');
    n[8] = char(0xFF);
    n[9] = 1;
    const int count = listed < 0 ? int(slotBytes.size()) : listed;
    qToBigEndian<quint16>(quint16(count), n.data() + 10);
    for (int i = 0; i < slotBytes.size(); ++i)
        if (14 + 76 * i + slotBytes[i].size() <= int(nodeSize))
            n.replace(14 + 76 * i, slotBytes[i].size(), slotBytes[i]);
    for (int i = 0; i <= count; ++i)
        qToBigEndian<quint16>(quint16(14 + 76 * i), n.data() + nodeSize - 2 * (i + 1));
    return n;
}

// An old header node whose node-size field says `field`.
QByteArray HeaderNode(quint32 nodeSize, quint32 field)
{
    QByteArray n(int(nodeSize), '\0');
    n[8] = 1;
    qToBigEndian<quint16>(3, n.data() + 10);
    qToBigEndian<quint16>(quint16(field), n.data() + 14 + 18);
    const quint16 offsets[] = {14, 120, 248, quint16(nodeSize - 8)};
    for (int i = 0; i < 4; ++i)
        qToBigEndian<quint16>(offsets[i], n.data() + nodeSize - 2 * (i + 1));
    return n;
}

QList<QByteArray> Records(quint32 firstId, int count)
{
    QList<QByteArray> r;
    for (int i = 0; i < count; ++i)
        r << Record({firstId + quint32(i), 0, 8});
    return r;
}

QList<Key> Keys(const QList<BTreeLeafRecord>& records)
{
    QList<Key> keys;
    for (const BTreeLeafRecord& r : records)
        keys << KeyOf(r.bytes);
    return keys;
}

} // namespace

// Old extents files of a volume of 4096-byte blocks, the file's nodes from block 2.
TEST(ExtentsRebuild, RebuildsTheTreeFromTheOldLeaves)
{
    const QSet<quint32> existing{20, 30};
    const auto exists = [&](const _ExtentAttributeInfo& e, QByteArray*) {
        return existing.contains(e.fileID) || (e.fileID >= 100 && e.fileID < 200);
    };
    const struct Case {
        const char* name;
        quint32 nodeSize;      // of the old file
        quint32 headerField;   // the old header's node-size field
        QList<QByteArray> nodes;
        QList<Key> expected;   // in tree order; empty: a header node alone
        quint32 leaves;
        quint16 depth;
        quint32 firstTag = 7;  // of the first record in the tree
        quint32 blockSize = 4096;
    } cases[] = {
        {"52 records fill one leaf", 4096, 4096, {Leaf(4096, Records(100, 52))}, {}, 1, 1},
        {"53 records give two leaves and an index node", 4096, 4096,
         {Leaf(4096, Records(100, 52)), Leaf(4096, Records(152, 1))}, {}, 2, 2},
        {"data fork before resource fork, each by start block", 4096, 4096,
         {Leaf(4096, {Record({20, 0xFF, 16}), Record({20, 0, 16}), Record({20, 0xFF, 8}), Record({20, 0, 8})})},
         {{20, 0, 8}, {20, 0, 16}, {20, 0xFF, 8}, {20, 0xFF, 16}}, 1, 1},
        {"all records orphaned", 4096, 4096, {Leaf(4096, {Record({40, 0, 8}), Record({41, 0, 8})})}, {}, 0, 0},
        {"no records", 4096, 4096, {Leaf(4096, {})}, {}, 0, 0},
        {"special files keep their records: catalog, bad blocks, attributes", 4096, 4096,
         {Leaf(4096, {Record({8, 0, 3}), Record({5, 0, 0}), Record({4, 0, 12}), Record({50, 0, 8})})},
         {{4, 0, 12}, {5, 0, 0}, {8, 0, 3}}, 1, 1},
        {"equal keys: the record its node lists wins", 4096, 4096,
         {Leaf(4096, {Record({30, 0, 8}, 1)}, 0), Leaf(4096, {Record({30, 0, 8}, 2)})}, {{30, 0, 8}}, 1, 1, 2},
        {"equal keys, both listed: the first found", 4096, 4096,
         {Leaf(4096, {Record({30, 0, 8}, 1)}), Leaf(4096, {Record({30, 0, 8}, 2)})}, {{30, 0, 8}}, 1, 1, 1},
        {"a slot without a key length of 10 is passed over; the 53rd slot is read", 4096, 4096,
         {Leaf(4096, QList<QByteArray>{QByteArray(76, '\x55')} + QList<QByteArray>(51, QByteArray())
                         + QList<QByteArray>{Record({30, 0, 8})})},
         {{30, 0, 8}}, 1, 1},
        {"512-byte nodes: six slots, none past the node's end", 512, 512,
         {Leaf(512, Records(100, 7)), Leaf(512, Records(110, 6))},
         {{100, 0, 8}, {101, 0, 8}, {102, 0, 8}, {103, 0, 8}, {104, 0, 8}, {105, 0, 8},
          {110, 0, 8}, {111, 0, 8}, {112, 0, 8}, {113, 0, 8}, {114, 0, 8}, {115, 0, 8}}, 2, 2},
        {"a node size field of 0 is probed", 4096, 0, {Leaf(4096, Records(100, 3)), Leaf(4096, Records(103, 3))}, {},
         1, 1},
        {"a node size field of 3000 is probed: 2048-byte nodes", 2048, 3000,
         {Leaf(2048, Records(100, 3)), Leaf(2048, Records(103, 3)), Leaf(2048, Records(106, 3))}, {}, 1, 1},
        {"a node size field of 65536 is probed", 4096, 65536,
         {Leaf(4096, Records(100, 3)), Leaf(4096, Records(103, 3))}, {}, 1, 1},
        {"a 2048-byte extents file with 512-byte nodes", 512, 512, {Leaf(512, Records(100, 2))}, {}, 1, 1, 7, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        QByteArray file = HeaderNode(c.nodeSize, c.headerField);
        for (const QByteArray& n : c.nodes)
            file += n;
        const int blockSize = int(c.blockSize);
        // Whole blocks, and a free block for the index node a tree may need.
        file.append(QByteArray((blockSize - file.size() % blockSize) % blockSize + blockSize, '\0'));
        const QString image = dir.file(QStringLiteral("volume.img"));
        WriteBytes(image, QByteArray(2 * blockSize, '\0') + file + QByteArray(blockSize, '\0'));
        ExtentsFilePlace place;
        place.devicePath = image;
        place.blockSize = c.blockSize;
        place.extents = {{2, quint32(file.size() / blockSize)}};
        place.clumpSize = c.blockSize;

        ExtentsRebuild rebuild(place, dir.path(), kGo);
        rebuild.ExtentScan();
        EXPECT_EQ(rebuild.ExtentNodeSize(), c.nodeSize);
        const BTreeWriteResult r = rebuild.RepairExtents(exists);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        const QByteArray tree = ExistingFileContents(dir.file(QLatin1String(kExtentTreeFile)));
        const BTreeCheck check = CheckBTree(tree, ExtentsKeyCompare);
        EXPECT_TRUE(check.faults.isEmpty()) << check.faults.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(qFromBigEndian<quint16>(tree.constData() + 14 + 18), c.nodeSize);
        EXPECT_EQ(qFromBigEndian<quint32>(tree.constData() + 14 + 22), quint32(file.size()) / c.nodeSize)
            << "totalNodes: the fork in nodes";
        EXPECT_EQ(quint32(check.leaves.size()), c.leaves);
        EXPECT_EQ(check.depth, c.depth);
        // The expected records: those listed, or the kept records of the old leaves in key order.
        QList<Key> expected = c.expected;
        if (expected.isEmpty() && c.leaves > 0)
            for (const QByteArray& n : c.nodes)
                for (quint32 at = 14; at + 76 <= c.nodeSize; at += 76)
                    if (qFromBigEndian<quint16>(n.constData() + at) == 10)
                        expected << KeyOf(n.mid(at, 76));
        EXPECT_EQ(Keys(check.records), expected);
        if (!check.records.isEmpty()) {
            EXPECT_EQ(qFromBigEndian<quint32>(check.records[0].bytes.constData() + 12), c.firstTag);
        }
    }
}
