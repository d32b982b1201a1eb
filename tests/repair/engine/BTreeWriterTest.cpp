#include "BTreeCheck.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "repair/engine/BTreeFileWriter.h"
#include "repair/engine/BTreeLeafWriter.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

const std::atomic<bool> kGo{false};

quint16 U16(const QByteArray& b, qint64 at) { return qFromBigEndian<quint16>(b.constData() + at); }
quint32 U32(const QByteArray& b, qint64 at) { return qFromBigEndian<quint32>(b.constData() + at); }

// A catalog-shaped record: key (parent, name) and `dataBytes` of data.
QByteArray Record(quint32 parent, const QString& name, int dataBytes = 4)
{
    QByteArray r(8 + 2 * name.size() + dataBytes, '\0');
    qToBigEndian<quint16>(quint16(6 + 2 * name.size()), r.data());
    qToBigEndian<quint32>(parent, r.data() + 2);
    qToBigEndian<quint16>(quint16(name.size()), r.data() + 6);
    for (int i = 0; i < name.size(); ++i)
        qToBigEndian<quint16>(name[i].unicode(), r.data() + 8 + 2 * i);
    return r;
}

QString Name(int i) { return QStringLiteral("n%1").arg(i, 5, 10, QLatin1Char('0')); }

// Writes the records through the leaf writer; the number of leaves, or -1.
int WriteLeaves(const QString& path, quint32 nodeSize, const QList<QByteArray>& records)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    BTreeLeafWriter w(&f, nodeSize);
    for (const QByteArray& r : records)
        if (!w.FillBuffer(reinterpret_cast<const uchar*>(r.constData()), quint32(r.size())))
            return -1;
    return w.Finish() ? int(w.Nodes()) : -1;
}

// `leaves` leaves of one record each, records `dataBytes` long past the key.
QList<QByteArray> OnePerLeaf(int leaves, quint32 nodeSize)
{
    QList<QByteArray> records;
    const int data = int(nodeSize) - 14 - 4 - Record(1, Name(0), 0).size();
    for (int i = 0; i < leaves; ++i)
        records << Record(1, Name(i), data);
    return records;
}

BTreeHeaderValues Header(quint32 nodeSize, quint32 totalNodes)
{
    BTreeHeaderValues h;
    h.nodeSize = nodeSize;
    h.totalNodes = totalNodes;
    h.clumpSize = 8 * nodeSize;
    return h;
}

struct Built {
    BTreeWriteResult result;
    QByteArray tree;
    BTreeCheck check;
};

Built Build(const TempDir& dir, quint32 nodeSize, const QList<QByteArray>& records, quint32 totalNodes)
{
    Built b;
    EXPECT_GE(WriteLeaves(dir.file("leaves"), nodeSize, records), 0);
    b.result = InitializeBTree(dir.file("leaves"), dir.file("tree"), Header(nodeSize, totalNodes), kGo);
    EXPECT_TRUE(b.result.ok) << b.result.error.toStdString();
    b.tree = FileContents(dir.file("tree"));
    b.check = CheckBTree(b.tree, CatalogKeyCompare(kCaseFoldingCompare));
    EXPECT_TRUE(b.check.faults.isEmpty()) << b.check.faults.join("; ").toStdString();
    return b;
}

// Index records of `keyBytes`-byte keys that one index node holds: the records,
// their offsets and the free-space offset after the descriptor.
int IndexRecordsPerNode(quint32 nodeSize, int keyBytes)
{
    int k = 0;
    while (14 + (k + 1) * (keyBytes + 4) + 2 * (k + 2) <= int(nodeSize))
        ++k;
    return k;
}

} // namespace

TEST(BTreeLeafWriter, NodesCloseAtTheFillLimitAndWhenFull)
{
    struct Case {
        const char* what;
        quint32 nodeSize;
        QList<int> recordBytes;     // whole record sizes
        QList<int> recordsPerLeaf;  // expected
    };
    // 8192: limit 7200; a node takes a record while its free offset is at most 7200.
    const Case cases[] = {
        {"free offset exactly 7200 still takes one", 8192, {7186, 100, 100}, {2, 1}},
        {"free offset 7201 opens a new node", 8192, {7187, 100}, {1, 1}},
        {"4096: limit 3100", 4096, {3086, 500, 500}, {2, 1}},
        {"a record that does not fit the rest opens a node", 1024, {600, 600}, {1, 1}},
        {"the last record alone in its node is written", 4096, {3000, 200, 100}, {2, 1}},
        {"a node exactly full", 512, {512 - 14 - 4}, {1}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        QList<QByteArray> records;
        for (int i = 0; i < c.recordBytes.size(); ++i) {
            QByteArray r = Record(1, Name(i), 0);
            r.append(QByteArray(c.recordBytes[i] - r.size(), 'd'));
            records << r;
        }
        ASSERT_EQ(WriteLeaves(dir.file("l"), c.nodeSize, records), c.recordsPerLeaf.size()) << c.what;
        const QByteArray leaves = FileContents(dir.file("l"));
        int next = 0;
        for (int n = 0; n < c.recordsPerLeaf.size(); ++n) {
            const QByteArray node = leaves.mid(n * c.nodeSize, c.nodeSize);
            const int count = c.recordsPerLeaf[n];
            EXPECT_EQ(quint8(node[8]), 0xFF) << c.what;
            EXPECT_EQ(node[9], 1) << c.what;
            EXPECT_EQ(U16(node, 10), count) << c.what << " node " << n;
            int end = 14;
            for (int k = 0; k < count; ++k) {
                EXPECT_EQ(U16(node, c.nodeSize - 2 * (k + 1)), end) << c.what;
                EXPECT_EQ(node.mid(end, records[next].size()), records[next]) << c.what;
                end += records[next++].size();
            }
            EXPECT_EQ(U16(node, c.nodeSize - 2 * (count + 1)), end) << c.what << ": free-space offset";
        }
    }
}

TEST(BTreeLeafWriter, RefusesARecordLargerThanANode)
{
    TempDir dir;
    QFile f(dir.file("l"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    BTreeLeafWriter w(&f, 512);
    const QByteArray big(512 - 14 - 3, 'x');
    EXPECT_FALSE(w.FillBuffer(reinterpret_cast<const uchar*>(big.constData()), quint32(big.size())));
    EXPECT_FALSE(w.error().isEmpty());
    EXPECT_TRUE(w.Finish());
    EXPECT_EQ(w.Nodes(), 0u);
}

TEST(BTreeFileWriter, TwoLeavesGiveAHeightTwoRootAsNodeThree)
{
    TempDir dir;
    const Built b = Build(dir, 4096, OnePerLeaf(2, 4096), 100);
    EXPECT_EQ(b.tree.size(), 4 * 4096);
    EXPECT_EQ(U16(b.tree, 14), 2);            // treeDepth
    EXPECT_EQ(U32(b.tree, 16), 3u);           // rootNode
    EXPECT_EQ(U32(b.tree, 20), 2u);           // leafRecords
    EXPECT_EQ(U32(b.tree, 24), 1u);
    EXPECT_EQ(U32(b.tree, 28), 2u);
    EXPECT_EQ(quint8(b.tree[248]), 0xF0);
    EXPECT_EQ(quint8(b.tree[249]), 0x00);
    EXPECT_EQ(U32(b.tree, 40), 96u);          // freeNodes
    const QByteArray node3 = b.tree.mid(3 * 4096, 4096);
    EXPECT_EQ(node3[8], 0);
    EXPECT_EQ(node3[9], 2);
    EXPECT_EQ(U16(node3, 10), 2);
    const int record = Record(1, Name(0), 0).size() + 4;
    EXPECT_EQ(U16(node3, 4094), 14);
    EXPECT_EQ(U16(node3, 4092), 14 + record);
    EXPECT_EQ(U16(node3, 4090), 14 + 2 * record);  // free space right after the second record
    EXPECT_EQ(U32(node3, 14 + record - 4), 1u);
    EXPECT_EQ(U32(node3, 14 + 2 * record - 4), 2u);
}

TEST(BTreeFileWriter, OneLeafIsTheRoot)
{
    TempDir dir;
    const Built b = Build(dir, 4096, {Record(1, "root"), Record(2, "")}, 10);
    EXPECT_EQ(b.tree.size(), 2 * 4096);
    EXPECT_EQ(U16(b.tree, 14), 1);
    EXPECT_EQ(U32(b.tree, 16), 1u);
    EXPECT_EQ(U32(b.tree, 20), 2u);
    EXPECT_EQ(quint8(b.tree[248]), 0xC0);
}

TEST(BTreeFileWriter, HeaderRecordAndOffsetsTable)
{
    for (quint32 nodeSize : {4096u, 8192u}) {
        TempDir dir;
        BTreeHeaderValues h = Header(nodeSize, 50);
        h.keyCompareType = kBinaryCompare;
        h.maxKeyLength = 516;
        h.attributes = 6;
        h.btreeType = 0;
        ASSERT_EQ(WriteLeaves(dir.file("l"), nodeSize, {Record(1, "a")}), 1);
        const BTreeWriteResult r = InitializeBTree(dir.file("l"), dir.file("t"), h, kGo);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        const QByteArray t = FileContents(dir.file("t"));
        EXPECT_EQ(U16(t, nodeSize - 8), nodeSize - 8);   // 0x0FF8 / 0x1FF8
        EXPECT_EQ(U16(t, nodeSize - 6), 0x00F8);
        EXPECT_EQ(U16(t, nodeSize - 4), 0x0078);
        EXPECT_EQ(U16(t, nodeSize - 2), 0x000E);
        EXPECT_EQ(quint8(t[8]), 1);
        EXPECT_EQ(U16(t, 10), 3);
        EXPECT_EQ(U16(t, 32), nodeSize);
        EXPECT_EQ(U16(t, 34), 516);
        EXPECT_EQ(U32(t, 36), 50u);
        EXPECT_EQ(U32(t, 40), 48u);
        EXPECT_EQ(U32(t, 46), 8 * nodeSize);
        EXPECT_EQ(quint8(t[51]), kBinaryCompare);
        EXPECT_EQ(U32(t, 52), 6u);
    }
}

// Node 3 full: the next leaf is preceded by a new height-2 node and the root is
// a height-3 node after the last leaf, holding two records.
TEST(BTreeFileWriter, AFullFirstIndexNodeGivesAHeightThreeRoot)
{
    const quint32 nodeSize = 4096;
    const int perNode = IndexRecordsPerNode(nodeSize, Record(1, Name(0), 0).size());
    for (int extra : {0, 1}) {
        TempDir dir;
        const Built b = Build(dir, nodeSize, OnePerLeaf(perNode + extra, nodeSize), 1000);
        const QByteArray node3 = b.tree.mid(3 * nodeSize, nodeSize);
        EXPECT_EQ(U16(node3, 10), perNode);
        if (extra == 0) {
            EXPECT_EQ(U16(b.tree, 14), 2);
            EXPECT_EQ(U32(b.tree, 16), 3u);
            continue;
        }
        const quint32 newIndex = quint32(perNode) + 2;   // after nodes 1..perNode+1 (node 3 among them)
        const QByteArray second = b.tree.mid(newIndex * nodeSize, nodeSize);
        EXPECT_EQ(second[8], 0);
        EXPECT_EQ(second[9], 2);
        EXPECT_EQ(U16(second, 10), 1);
        EXPECT_EQ(U32(second, 4), 3u);            // chained after node 3
        EXPECT_EQ(U32(node3, 0), newIndex);
        const quint32 root = newIndex + 2;        // the new node, its leaf, then the root
        EXPECT_EQ(b.check.root, root);
        EXPECT_EQ(U16(b.tree, 14), 3);
        const QByteArray rootNode = b.tree.mid(root * nodeSize, nodeSize);
        EXPECT_EQ(rootNode[9], 3);
        EXPECT_EQ(U16(rootNode, 10), 2);
        EXPECT_EQ(U32(rootNode, 4), 0u);          // no bLink to the height-2 node before it
        EXPECT_EQ(b.check.nodes, root + 1);
    }
}

TEST(BTreeFileWriter, MapNodesCoverTheWholeFork)
{
    EXPECT_EQ(MapNodesNeeded(63488, 8192), 0u);
    EXPECT_EQ(MapNodesNeeded(63489, 8192), 1u);
    EXPECT_EQ(MapNodesNeeded(30720, 4096), 0u);
    EXPECT_EQ(MapNodesNeeded(30721, 4096), 1u);
    EXPECT_EQ(MapNodesNeeded(30720 + 32608 + 1, 4096), 2u);

    // 512-byte nodes: the header's map holds 2048 nodes, a map node 3936 more.
    struct Case {
        quint32 forkNodes;
        quint32 mapNodes;
    };
    for (const Case c : {Case{2048, 0}, Case{2049, 1}, Case{2048 + 3936 + 1, 2}}) {
        TempDir dir;
        const Built b = Build(dir, 512, OnePerLeaf(100, 512), c.forkNodes);
        EXPECT_EQ(b.result.mapNodes, c.mapNodes) << c.forkNodes;
        EXPECT_EQ(b.check.mapNodes, c.mapNodes) << c.forkNodes;
        if (c.mapNodes > 0) {
            const quint32 last = b.result.nodes - 1;
            EXPECT_EQ(U32(b.tree, qint64(last) * 512), 0u);   // the last map node's fLink
        }
    }
}

TEST(BTreeFileWriter, ManyLeavesGiveASoundTree)
{
    for (quint32 nodeSize : {512u, 4096u, 8192u}) {
        TempDir dir;
        QList<QByteArray> records;
        for (int i = 0; i < 30000; ++i)
            records << Record(quint32(16 + i / 50), Name(i % 50), 40);
        const Built b = Build(dir, nodeSize, records, 200000);
        EXPECT_EQ(b.check.records.size(), records.size());
        EXPECT_GE(b.check.depth, 2);
        for (int i = 0; i < records.size(); i += 997)
            EXPECT_EQ(b.check.records[i].bytes, records[i]);
    }
}

TEST(BTreeFileWriter, NoTreeFileWhenItCannotBeWhole)
{
    TempDir dir;
    ASSERT_EQ(WriteLeaves(dir.file("l"), 4096, OnePerLeaf(10, 4096)), 10);
    struct Case {
        const char* what;
        quint32 totalNodes;
        bool stop;
        QString tree;
    };
    QFile::link("/dev/full", dir.file("full"));
    const Case cases[] = {
        {"tree larger than the fork", 11, false, dir.file("t")},
        {"stop", 100, true, dir.file("t")},
        {"a work file that cannot be written", 100, false, dir.file("full")},
        {"more than the work folder holds", 0xFFFFFFFF, false, dir.file("t")},
    };
    for (const Case& c : cases) {
        const std::atomic<bool> stop{c.stop};
        const BTreeWriteResult r = InitializeBTree(dir.file("l"), c.tree, Header(4096, c.totalNodes), stop);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.stopped, c.stop) << c.what;
        EXPECT_EQ(r.error.isEmpty(), c.stop) << c.what;
        EXPECT_FALSE(QFile::exists(dir.file("t"))) << c.what;
    }
}
