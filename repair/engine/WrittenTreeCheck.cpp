#include "repair/engine/WrittenTreeCheck.h"

#include "common/ByteOrder.h"
#include "common/HfsCatalogNode.h"

#include <QSet>

namespace {

constexpr quint32 kDescriptorBytes = 14;
constexpr quint32 kMinNodeSize = 512;
constexpr quint32 kMaxNodeSize = 32768;
constexpr quint8 kLeafKind = 0xFF;
constexpr quint8 kIndexKind = 0x00;
constexpr quint8 kHeaderKind = 0x01;
constexpr quint8 kMapKind = 0x02;
constexpr quint32 kRootFolderId = 2;
constexpr quint32 kRootParentId = 1;

struct Header {
    quint16 depth = 0;
    quint32 root = 0;
    quint32 leafRecords = 0;
    quint32 firstLeaf = 0;
    quint32 lastLeaf = 0;
    quint32 nodeSize = 0;
    quint32 totalNodes = 0;
    quint32 freeNodes = 0;
};

class TreeFile
{
public:
    TreeFile(const QByteArray& file, quint32 nodeSize) : m_file(file), m_nodeSize(nodeSize) {}

    const uchar* Node(quint32 n) const
    {
        return reinterpret_cast<const uchar*>(m_file.constData()) + quint64(n) * m_nodeSize;
    }
    quint8 Kind(quint32 n) const { return Node(n)[8]; }
    quint8 Height(quint32 n) const { return Node(n)[9]; }
    quint16 Records(quint32 n) const { return ReadBE16(Node(n) + 10); }
    quint32 Forward(quint32 n) const { return ReadBE32(Node(n)); }
    quint32 Backward(quint32 n) const { return ReadBE32(Node(n) + 4); }
    // Offset of record `r` of node `n`; record count + 1 is the free space's.
    quint32 Offset(quint32 n, quint32 r) const { return ReadBE16(Node(n) + m_nodeSize - 2 * (r + 1)); }

private:
    const QByteArray& m_file;
    quint32 m_nodeSize;
};

Header ReadHeader(const uchar* node)
{
    const uchar* h = node + kDescriptorBytes;
    Header r;
    r.depth = ReadBE16(h);
    r.root = ReadBE32(h + 2);
    r.leafRecords = ReadBE32(h + 6);
    r.firstLeaf = ReadBE32(h + 10);
    r.lastLeaf = ReadBE32(h + 14);
    r.nodeSize = ReadBE16(h + 18);
    r.totalNodes = ReadBE32(h + 22);
    r.freeNodes = ReadBE32(h + 26);
    return r;
}

// The node map's bits for nodes 0 .. total-1; empty with `fault` set when a
// map record lies outside its node or the map nodes do not chain.
QByteArray NodeMap(const TreeFile& t, const Header& h, QString* fault)
{
    QByteArray bits;
    auto take = [&](quint32 node, quint32 record) {
        const quint32 from = t.Offset(node, record);
        const quint32 to = t.Offset(node, record + 1);
        if (from < kDescriptorBytes || to < from || to > h.nodeSize - 2 * (t.Records(node) + 1))
            return false;
        bits.append(reinterpret_cast<const char*>(t.Node(node)) + from, int(to - from));
        return true;
    };
    if (t.Records(0) != 3 || !take(0, 2)) {
        *fault = QStringLiteral("the header node's map record is not where the node says");
        return QByteArray();
    }
    QSet<quint32> seen{0};
    for (quint32 n = t.Forward(0); n != 0 && quint64(bits.size()) * 8 < h.totalNodes; n = t.Forward(n)) {
        if (n >= h.totalNodes || seen.contains(n) || t.Kind(n) != kMapKind || t.Records(n) != 1 || !take(n, 0)) {
            *fault = QStringLiteral("map node %1 is not a map node of this tree").arg(n);
            return QByteArray();
        }
        seen.insert(n);
    }
    if (quint64(bits.size()) * 8 < h.totalNodes) {
        *fault = QStringLiteral("the node map covers fewer nodes than the tree has");
        return QByteArray();
    }
    return bits;
}

bool InUse(const QByteArray& map, quint32 n)
{
    return (quint8(map.at(int(n / 8))) >> (7 - n % 8)) & 1;
}

} // namespace

QString WrittenTreeFault(const QByteArray& file, bool catalog)
{
    if (file.size() < int(kMinNodeSize) || quint8(file.at(8)) != kHeaderKind)
        return QStringLiteral("no header node");
    const Header h = ReadHeader(reinterpret_cast<const uchar*>(file.constData()));
    if (h.nodeSize < kMinNodeSize || h.nodeSize > kMaxNodeSize || (h.nodeSize & (h.nodeSize - 1)) != 0)
        return QStringLiteral("node size %1").arg(h.nodeSize);
    if (h.totalNodes == 0 || quint64(h.totalNodes) * h.nodeSize > quint64(file.size()) || h.freeNodes >= h.totalNodes)
        return QStringLiteral("%1 nodes, %2 free, in %3 bytes").arg(h.totalNodes).arg(h.freeNodes).arg(file.size());
    const TreeFile t(file, h.nodeSize);
    QString fault;
    const QByteArray map = NodeMap(t, h, &fault);
    if (!fault.isEmpty())
        return fault;
    quint32 used = 0;
    for (quint32 n = 0; n < h.totalNodes; ++n)
        used += InUse(map, n) ? 1 : 0;
    if (!InUse(map, 0) || used != h.totalNodes - h.freeNodes)
        return QStringLiteral("the node map marks %1 nodes in use, the header %2").arg(used).arg(h.totalNodes - h.freeNodes);

    if (h.depth == 0) {
        if (catalog || h.root != 0 || h.leafRecords != 0 || h.firstLeaf != 0 || h.lastLeaf != 0)
            return QStringLiteral("an empty tree that names nodes or records");
        return QString();
    }
    if (h.root >= h.totalNodes || !InUse(map, h.root) || t.Height(h.root) != h.depth
        || t.Kind(h.root) != (h.depth == 1 ? kLeafKind : kIndexKind))
        return QStringLiteral("root node %1 is not the top of a tree of depth %2").arg(h.root).arg(h.depth);

    // The leaves in their chain: each a leaf in use, linked both ways, visited once.
    quint64 records = 0;
    quint32 previous = 0;
    quint32 lastParent = 0;
    bool rootFolder = false;
    bool rootThread = false;
    QSet<quint32> seen;
    for (quint32 n = h.firstLeaf; n != 0; n = t.Forward(n)) {
        if (n >= h.totalNodes || seen.contains(n) || !InUse(map, n) || t.Kind(n) != kLeafKind || t.Height(n) != 1
            || t.Backward(n) != previous)
            return QStringLiteral("leaf %1 breaks the chain of leaves").arg(n);
        seen.insert(n);
        records += t.Records(n);
        if (catalog) {
            const CatalogLeafNode leaf(t.Node(n), h.nodeSize, false);
            for (quint16 r = 0; r < t.Records(n); ++r) {
                CatalogRecord rec;
                const CatalogLeafNode::Status s = leaf.Read(r, &rec);
                if (s == CatalogLeafNode::kEndNode)
                    return QStringLiteral("record %1 of leaf %2 lies outside its node").arg(r).arg(n);
                if (s == CatalogLeafNode::kPassOver)
                    continue;
                if (rec.parentId < lastParent)
                    return QStringLiteral("leaf %1 is out of key order").arg(n);
                lastParent = rec.parentId;
                rootFolder = rootFolder || (rec.type == 1 && rec.parentId == kRootParentId && rec.id == kRootFolderId);
                rootThread = rootThread || (rec.type == 3 && rec.parentId == kRootFolderId);
            }
        }
        previous = n;
    }
    if (previous != h.lastLeaf || records != h.leafRecords)
        return QStringLiteral("the chain of leaves ends at %1 with %2 records, the header says %3 with %4")
            .arg(previous).arg(records).arg(h.lastLeaf).arg(h.leafRecords);
    if (catalog && !(rootFolder && rootThread))
        return QStringLiteral("the catalog holds no root folder");
    return QString();
}
