/*
 * Builds a complete B-tree file from a file of packed leaf nodes, reading the leaves once from
 * front to back. InitializeBTree checks the room, opens both files and hands them to a
 * TreeAssembly, whose Run places the leaves, then the index levels, then the map nodes and the
 * header. Leaves and index nodes draw their numbers from one counter, m_nextNode, so the order of
 * placing decides the file's layout. A step that fails or is stopped returns false and ends the
 * run, and InitializeBTree then removes the tree file.
 */
#include "repair/engine/BTreeFileWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStorageInfo>
#include <QtEndian>

#include <cstring>

namespace {

constexpr quint32 kDescriptorBytes = 14;
constexpr qint8 kLeafKind = -1;
constexpr qint8 kIndexKind = 0;
constexpr qint8 kHeaderKind = 1;
constexpr qint8 kMapKind = 2;
// The header node's map record starts after the descriptor (14 bytes), the header record (106) and
// a second record (128).
constexpr quint32 kHeaderMapOffset = 248;

// Fields are big-endian whatever the host. A link of 0 means no neighbour, which is unambiguous
// because node 0 is the header.
void PutDescriptor(uchar* node, quint32 fLink, quint32 bLink, qint8 kind, quint8 height, quint16 records)
{
    qToBigEndian<quint32>(fLink, node);
    qToBigEndian<quint32>(bLink, node + 4);
    node[8] = uchar(kind);
    node[9] = height;
    qToBigEndian<quint16>(records, node + 10);
    node[12] = node[13] = 0;
}

// An index node being filled: records from offset 14, offsets from the end.
struct IndexNode {
    quint32 number = 0;
    QByteArray bytes;
    quint32 used = kDescriptorBytes;   // end of the last record
    quint16 count = 0;
    QByteArray firstKey;               // the key its parent indexes it by

    // `count` excludes the new record, so count + 2 covers the offsets held, the new one and the
    // free-space one. With 4096-byte nodes and 522-byte records the seventh needs 3146 + 522 + 16
    // = 3684 and fits; the eighth needs 3668 + 522 + 18 = 4208 and does not.
    bool Fits(quint32 recordBytes, quint32 nodeSize) const
    {
        // The records, their offsets and the free-space offset.
        return used + recordBytes + 2u * (count + 2u) <= nodeSize;
    }
    // Makes no check of its own: `bytes` must already be a whole node long and Fits must have said
    // yes.
    void Add(const QByteArray& key, quint32 child, quint32 nodeSize)
    {
        if (count == 0)
            firstKey = key;
        uchar* node = reinterpret_cast<uchar*>(bytes.data());
        std::memcpy(node + used, key.constData(), size_t(key.size()));
        qToBigEndian<quint32>(child, node + used + key.size());
        qToBigEndian<quint16>(quint16(used), node + nodeSize - 2u * (count + 1u));
        used += quint32(key.size()) + 4;
        ++count;
        // The free-space offset takes the slot after the last record's; the next Add writes its
        // own record's offset there, which is the same value.
        qToBigEndian<quint16>(quint16(used), node + nodeSize - 2u * (count + 1u));
    }
};

// A node as its parent records it: its number and its first key in index form.
struct Child {
    quint32 number;
    QByteArray key;
};

class TreeAssembly
{
public:
    TreeAssembly(QFile& leaves, QFile& tree, const BTreeHeaderValues& h, const std::atomic<bool>& stop)
        : m_leaves(leaves), m_tree(tree), m_h(h), m_stop(stop)
    {
    }

    BTreeWriteResult Run();

private:
    bool CopyLeaves(QList<Child>* level2);
    bool TakeLeaf(QByteArray leaf);
    bool PlaceInLevel(QList<IndexNode>* level, const Child& child, quint32 number);
    bool WriteLevel(QList<IndexNode>& level, quint8 height);
    bool BuildUpperLevels(QList<Child> level, quint8* height, quint32* root);
    bool WriteMapAndHeader(quint32 root, quint16 depth);
    bool WriteNode(quint32 number, const QByteArray& bytes);
    QByteArray IndexKey(const QByteArray& leaf) const;
    bool Fail(const QString& why);

    QFile& m_leaves;
    QFile& m_tree;
    BTreeHeaderValues m_h;
    const std::atomic<bool>& m_stop;
    BTreeWriteResult m_r;
    // Starts at 1 because node 0 is kept for the header.
    quint32 m_nextNode = 1;
    QByteArray m_pendingLeaf;            // written once the next leaf's number is known
    quint32 m_pendingNumber = 0;
    // Kept in memory until the last leaf is placed, since links and record counts are final only
    // then.
    QList<IndexNode> m_level2;
    // Waits for a second leaf before it is indexed: a lone leaf is itself the root.
    Child m_firstLeaf{0, {}};
};

// Keeps the first reason given and returns false, so a failing step can return its result
// directly.
bool TreeAssembly::Fail(const QString& why)
{
    if (m_r.error.isEmpty())
        m_r.error = why;
    return false;
}

// Seeks by node number, so nodes may be written in any order; the position is computed in 64 bits.
bool TreeAssembly::WriteNode(quint32 number, const QByteArray& bytes)
{
    if (!m_tree.seek(qint64(number) * m_h.nodeSize) || m_tree.write(bytes) != bytes.size())
        return Fail(QStringLiteral("The work file %1 could not be written: %2").arg(m_tree.fileName(), m_tree.errorString()));
    return true;
}

// The leaf's first key as an index record key; fixed-size keys are padded to
// the largest key.
QByteArray TreeAssembly::IndexKey(const QByteArray& leaf) const
{
    const uchar* node = reinterpret_cast<const uchar*>(leaf.constData());
    // A node's last two bytes hold the offset of its first record.
    const quint16 first = qFromBigEndian<quint16>(node + m_h.nodeSize - 2);
    if (first < kDescriptorBytes || first + 2u > m_h.nodeSize)
        return {};
    const quint16 keyLength = qFromBigEndian<quint16>(node + first);
    // The key must end before that last offset slot; an empty result tells TakeLeaf to refuse the
    // leaf.
    if (keyLength == 0 || keyLength > m_h.maxKeyLength || first + 2u + keyLength > m_h.nodeSize - 2)
        return {};
    QByteArray key = leaf.mid(first, 2 + keyLength);
    // With attribute bit 4 clear and a maxKeyLength of 10, a 6-byte key gets 4 zero bytes and a
    // length field of 10, 12 bytes in all.
    if (!(m_h.attributes & 4) && keyLength < m_h.maxKeyLength) {
        key.append(QByteArray(m_h.maxKeyLength - keyLength, '\0'));
        qToBigEndian<quint16>(m_h.maxKeyLength, key.data());
    }
    return key;
}

// Adds the child's record to the level's last node, or to a new node `number`
// when it does not fit there.
bool TreeAssembly::PlaceInLevel(QList<IndexNode>* level, const Child& child, quint32 number)
{
    const quint32 record = quint32(child.key.size()) + 4;
    // `number` is used only when a node is opened, and m_nextNode is not touched here: the callers
    // must advance it themselves.
    if (level->isEmpty() || !level->last().Fits(record, m_h.nodeSize)) {
        IndexNode node;
        node.number = number;
        node.bytes = QByteArray(int(m_h.nodeSize), '\0');
        // A record too large for an empty node would fit no other either, so this ends the build.
        if (!node.Fits(record, m_h.nodeSize))
            return Fail(QStringLiteral("A key of %1 bytes does not fit an index node").arg(child.key.size()));
        level->append(node);
    }
    level->last().Add(child.key, child.number, m_h.nodeSize);
    return true;
}

// Leaf n goes to node 1, 2, then after node 3 (the first index node) in file
// order; a full height-2 node is followed by a new one in front of the leaf.
bool TreeAssembly::TakeLeaf(QByteArray leaf)
{
    const uchar* node = reinterpret_cast<const uchar*>(leaf.constData());
    if (qint8(node[8]) != kLeafKind || node[9] != 1 || qFromBigEndian<quint16>(node + 10) == 0)
        return Fail(QStringLiteral("Leaf %1 of the leaves file is not a leaf node").arg(m_r.leafNodes));
    const QByteArray key = IndexKey(leaf);
    if (key.isEmpty())
        return Fail(QStringLiteral("Leaf %1 of the leaves file has no valid first key").arg(m_r.leafNodes));

    quint32 number = 0;
    if (m_r.leafNodes == 0) {
        number = m_nextNode++;
        m_firstLeaf = Child{number, key};
    } else if (m_r.leafNodes == 1) {
        // The second leaf becomes node 2 and brings node 3 into being, which indexes both leaves
        // so far.
        number = m_nextNode++;
        if (!PlaceInLevel(&m_level2, m_firstLeaf, m_nextNode) || !PlaceInLevel(&m_level2, Child{number, key}, m_nextNode))
            return false;
        ++m_nextNode;
    } else {
        // Must be the same test PlaceInLevel makes, or number - 1 would name the wrong node. With
        // m_nextNode at 12 and the index node full, 12 becomes the new index node and the leaf
        // gets 13; with room left, the leaf gets 12.
        if (!m_level2.last().Fits(quint32(key.size()) + 4, m_h.nodeSize))
            ++m_nextNode;   // the new height-2 node goes in front of this leaf
        number = m_nextNode++;
        if (!PlaceInLevel(&m_level2, Child{number, key}, number - 1))
            return false;
    }

    uchar* mine = reinterpret_cast<uchar*>(leaf.data());
    // A forward link of 0 is right if this proves the last leaf; otherwise the next call
    // overwrites it. The first leaf's back link is 0 because m_pendingNumber starts at 0.
    qToBigEndian<quint32>(0, mine);
    qToBigEndian<quint32>(m_pendingNumber, mine + 4);
    // The next leaf is not always the next node, as an index node may stand between them, so the
    // link waits for the real number.
    if (!m_pendingLeaf.isEmpty()) {
        qToBigEndian<quint32>(number, m_pendingLeaf.data());
        if (!WriteNode(m_pendingNumber, m_pendingLeaf))
            return false;
    }
    m_pendingLeaf = leaf;
    m_pendingNumber = number;
    ++m_r.leafNodes;
    m_r.lastLeafNode = number;
    m_r.leafRecords += qFromBigEndian<quint16>(node + 10);
    return true;
}

bool TreeAssembly::CopyLeaves(QList<Child>* level2)
{
    const qint64 size = m_leaves.size();
    if (size % m_h.nodeSize != 0)
        return Fail(QStringLiteral("The leaves file is not a whole number of nodes"));
    for (qint64 at = 0; at < size; at += m_h.nodeSize) {
        if (m_stop) {
            m_r.stopped = true;
            return false;
        }
        QByteArray leaf = m_leaves.read(m_h.nodeSize);
        if (leaf.size() != qint64(m_h.nodeSize))
            return Fail(QStringLiteral("The leaves file could not be read: %1").arg(m_leaves.errorString()));
        if (!TakeLeaf(std::move(leaf)))
            return false;
    }
    // No later leaf comes to push out the last one, so it is written here. An empty leaves file
    // has none pending and yields a tree without leaves.
    if (!m_pendingLeaf.isEmpty() && !WriteNode(m_pendingNumber, m_pendingLeaf))
        return false;
    if (m_r.leafNodes > 1) {
        for (const IndexNode& n : m_level2)
            level2->append(Child{n.number, n.firstKey});
        return WriteLevel(m_level2, 2);
    }
    return true;
}

// Chains the nodes of one level in file order and writes them.
bool TreeAssembly::WriteLevel(QList<IndexNode>& level, quint8 height)
{
    for (int i = 0; i < level.size(); ++i) {
        IndexNode& n = level[i];
        // The whole level must be numbered before this, since each node names the one after it.
        const quint32 fLink = i + 1 < level.size() ? level[i + 1].number : 0;
        const quint32 bLink = i > 0 ? level[i - 1].number : 0;
        PutDescriptor(reinterpret_cast<uchar*>(n.bytes.data()), fLink, bLink, kIndexKind, height, n.count);
        if (!WriteNode(n.number, n.bytes))
            return false;
    }
    return true;
}

// Indexes each level by a new one until a single node is left, the root. With 100 records a node,
// 300 height-2 nodes give 3 nodes at height 3 and 1 at height 4; a single height-2 node is the
// root already and the loop is skipped.
bool TreeAssembly::BuildUpperLevels(QList<Child> level, quint8* height, quint32* root)
{
    while (level.size() > 1) {
        if (m_stop) {
            m_r.stopped = true;
            return false;
        }
        ++*height;
        QList<IndexNode> nodes;
        for (const Child& c : level) {
            // Asked before PlaceInLevel changes the list, as afterwards nothing tells whether a
            // node was opened.
            const bool opens = nodes.isEmpty() || !nodes.last().Fits(quint32(c.key.size()) + 4, m_h.nodeSize);
            if (!PlaceInLevel(&nodes, c, m_nextNode))
                return false;
            if (opens)
                ++m_nextNode;
        }
        if (!WriteLevel(nodes, *height))
            return false;
        level.clear();
        for (const IndexNode& n : nodes)
            level.append(Child{n.number, n.firstKey});
    }
    *root = level.isEmpty() ? 0 : level.first().number;
    return true;
}

bool TreeAssembly::WriteMapAndHeader(quint32 root, quint16 depth)
{
    const quint32 nodeSize = m_h.nodeSize;
    const quint32 treeNodes = m_nextNode;
    // Sized for the whole fork, not just the nodes used, so that the map also covers the free
    // ones.
    m_r.mapNodes = MapNodesNeeded(m_h.totalNodes, nodeSize);
    m_r.nodes = treeNodes + m_r.mapNodes;
    if (m_r.nodes > m_h.totalNodes)
        return Fail(QStringLiteral("The rebuilt tree needs %1 nodes; the old file holds %2").arg(m_r.nodes).arg(m_h.totalNodes));

    // The bit string, node 0 first, most significant bit first.
    const quint32 headerMapBytes = nodeSize - 256;
    // The header node gives up 248 bytes before its map and 8 for four offsets; a map node gives
    // up 14 before and 6 after.
    const quint32 mapNodeBytes = nodeSize - 20;
    QByteArray bits(int(headerMapBytes + m_r.mapNodes * mapNodeBytes), '\0');
    // Nodes are numbered without gaps, so every bit below the count is set; node 10 is bit 0x20 of
    // byte 1.
    for (quint32 n = 0; n < m_r.nodes; ++n)
        bits[int(n / 8)] = char(uchar(bits[int(n / 8)]) | (0x80u >> (n % 8)));

    for (quint32 i = 0; i < m_r.mapNodes; ++i) {
        QByteArray node(int(nodeSize), '\0');
        uchar* p = reinterpret_cast<uchar*>(node.data());
        const quint32 number = treeNodes + i;
        // Map nodes are chained forward only, starting from the header node's forward link.
        PutDescriptor(p, i + 1 < m_r.mapNodes ? number + 1 : 0, 0, kMapKind, 0, 1);
        std::memcpy(p + 14, bits.constData() + headerMapBytes + i * mapNodeBytes, mapNodeBytes);
        qToBigEndian<quint16>(14, p + nodeSize - 2);
        qToBigEndian<quint16>(quint16(nodeSize - 6), p + nodeSize - 4);
        if (!WriteNode(number, node))
            return false;
    }

    QByteArray node(int(nodeSize), '\0');
    uchar* p = reinterpret_cast<uchar*>(node.data());
    PutDescriptor(p, m_r.mapNodes ? treeNodes : 0, 0, kHeaderKind, 0, 3);
    qToBigEndian<quint16>(depth, p + 14);
    qToBigEndian<quint32>(root, p + 16);
    qToBigEndian<quint32>(m_r.leafRecords, p + 20);
    qToBigEndian<quint32>(m_r.leafNodes ? 1 : 0, p + 24);
    qToBigEndian<quint32>(m_r.lastLeafNode, p + 28);
    qToBigEndian<quint16>(quint16(nodeSize), p + 32);
    qToBigEndian<quint16>(m_h.maxKeyLength, p + 34);
    qToBigEndian<quint32>(m_h.totalNodes, p + 36);
    qToBigEndian<quint32>(m_h.totalNodes - m_r.nodes, p + 40);
    // Bytes 44 and 45 are reserved and stay zero.
    qToBigEndian<quint32>(m_h.clumpSize, p + 46);
    p[50] = m_h.btreeType;
    p[51] = m_h.keyCompareType;
    qToBigEndian<quint32>(m_h.attributes, p + 52);
    std::memcpy(p + kHeaderMapOffset, bits.constData(), headerMapBytes);
    qToBigEndian<quint16>(14, p + nodeSize - 2);
    qToBigEndian<quint16>(120, p + nodeSize - 4);
    qToBigEndian<quint16>(kHeaderMapOffset, p + nodeSize - 6);
    qToBigEndian<quint16>(quint16(nodeSize - 8), p + nodeSize - 8);
    m_r.depth = depth;
    m_r.rootNode = root;
    return WriteNode(0, node);
}

BTreeWriteResult TreeAssembly::Run()
{
    QList<Child> level2;
    if (!CopyLeaves(&level2))
        return m_r;
    // No leaves give height 0 and root 0, one leaf gives height 1 and root 1, more start from
    // height 2.
    quint8 height = m_r.leafNodes > 1 ? 2 : quint8(m_r.leafNodes);
    quint32 root = m_r.leafNodes == 1 ? 1 : 0;
    if (m_r.leafNodes > 1 && !BuildUpperLevels(level2, &height, &root))
        return m_r;
    if (!WriteMapAndHeader(root, height))
        return m_r;
    // Buffered writes may fail only now, so success is not reported before the flush.
    if (!m_tree.flush())
        Fail(QStringLiteral("The work file %1 could not be written: %2").arg(m_tree.fileName(), m_tree.errorString()));
    else
        m_r.ok = true;
    return m_r;
}

} // namespace

quint32 MapNodesNeeded(quint32 forkNodes, quint32 nodeSize)
{
    // With 4096-byte nodes the header maps 30720 nodes and each map node 32608: a fork of 30720
    // needs none, 30721 needs one, 63329 needs two.
    const quint64 headerBits = quint64(nodeSize - 256) * 8;
    const quint64 mapBits = quint64(nodeSize - 20) * 8;
    return forkNodes <= headerBits ? 0 : quint32((forkNodes - headerBits + mapBits - 1) / mapBits);
}

BTreeWriteResult InitializeBTree(const QString& leavesPath, const QString& treePath, const BTreeHeaderValues& header,
                                 const std::atomic<bool>& stop)
{
    BTreeWriteResult r;
    // The room asked for is that of the largest tree WriteMapAndHeader accepts.
    const quint64 forkBytes = quint64(header.totalNodes) * header.nodeSize;
    const QStorageInfo room(QFileInfo(treePath).absolutePath());
    if (!room.isValid() || quint64(room.bytesAvailable()) < forkBytes) {
        r.error = QStringLiteral("The work folder %1 has less than the %2 bytes the tree may need")
                      .arg(QFileInfo(treePath).absolutePath())
                      .arg(forkBytes);
        return r;
    }
    QFile leaves(leavesPath);
    QFile tree(treePath);
    if (!leaves.open(QIODevice::ReadOnly)) {
        r.error = QStringLiteral("The leaves file %1 could not be opened: %2").arg(leavesPath, leaves.errorString());
        return r;
    }
    if (!tree.open(QIODevice::ReadWrite | QIODevice::Truncate)) {
        r.error = QStringLiteral("The work file %1 could not be created: %2").arg(treePath, tree.errorString());
        return r;
    }
    r = TreeAssembly(leaves, tree, header, stop).Run();
    tree.close();
    // Closing can still report an error after a good flush, and then the tree counts as failed.
    if (r.ok && tree.error() != QFileDevice::NoError) {
        r.ok = false;
        r.error = QStringLiteral("The work file %1 could not be written: %2").arg(treePath, tree.errorString());
    }
    if (!r.ok)
        tree.remove();
    return r;
}
