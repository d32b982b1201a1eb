#include "repair/engine/CatalogRawScan.h"

#include "common/ByteOrder.h"

#include <QSet>

namespace {
constexpr quint32 kDescriptorBytes = 14;
constexpr quint32 kUnexaminedTail = 32;   // the last bytes of a node never start a record
constexpr quint32 kMaxKeyLength = 516;
constexpr quint32 kThreadKeyLength = 6;
constexpr int kMaxNameUnits = 255;
} // namespace

bool IsPlausibleCatalogRecord(CatalogLeafNode::Status status, const CatalogRecord& r)
{
    const int n = r.name.size();
    if (n < 1 || n > kMaxNameUnits || r.id == 0)
        return false;
    if (status == CatalogLeafNode::kRecord)
        return r.keyLength != kThreadKeyLength && r.parentId != 0 && r.keyLength == quint32(2 * n + 6);
    if (status == CatalogLeafNode::kThread)
        return r.keyLength == kThreadKeyLength && r.threadParentId != 0;
    return false;
}

void SearchCatalogNode(const unsigned char* node, quint32 nodeSize,
                       const std::function<void(const CatalogRecord&, quint32)>& found)
{
    if (nodeSize <= kUnexaminedTail + kDescriptorBytes)
        return;
    const CatalogLeafNode leaf(node, nodeSize, false);
    quint32 p = kDescriptorBytes;
    while (p < nodeSize - kUnexaminedTail) {
        const quint32 keyLength = ReadBE16(node + p);
        if (keyLength < 1 || keyLength > kMaxKeyLength || keyLength % 2 != 0) {
            p += 2;
            continue;
        }
        CatalogRecord r;
        const CatalogLeafNode::Status status = leaf.ReadAt(p, &r);
        if (!IsPlausibleCatalogRecord(status, r)) {
            p += 2;
            continue;
        }
        const quint32 parent = status == CatalogLeafNode::kThread ? r.threadParentId : r.parentId;
        if (parent != r.id)
            found(r, p);
        p = r.end;
    }
}

NodeUse CatalogNodeMap::Use(quint32 node) const
{
    if (node >= m_totalNodes)
        return NodeUse::Unknown;
    return (quint8(m_bits[int(node / 8)]) & (0x80 >> (node % 8))) ? NodeUse::InUse : NodeUse::Free;
}

CatalogNodeMap CatalogNodeMap::Read(const ReadNode& readNode, quint32 nodeSize, quint64 forkNodes)
{
    CatalogNodeMap map;
    QByteArray node;
    if (nodeSize < 512 || !readNode(0, &node) || quint32(node.size()) != nodeSize)
        return map;
    auto* n = reinterpret_cast<const uchar*>(node.constData());
    const quint32 total = ReadBE32(n + 36);
    const quint32 free = ReadBE32(n + 40);
    if (n[8] != 1 || n[9] != 0 || ReadBE16(n + 10) != 3 || ReadBE16(n + 32) != nodeSize || total == 0
        || total > forkNodes || free >= total)
        return map;
    // The header's map record lies between its third record and the free space.
    quint32 from = ReadBE16(n + nodeSize - 6);
    quint32 to = ReadBE16(n + nodeSize - 8);
    QByteArray bits;
    QSet<quint32> seen{0};
    for (;;) {
        if (from < kDescriptorBytes || to <= from || to > nodeSize - 4)
            return map;
        bits += node.mid(int(from), int(to - from));
        if (quint64(bits.size()) * 8 >= total)
            break;
        // A map node: one record, from byte 14 to its free space.
        const quint32 next = ReadBE32(n);
        if (next == 0 || next >= total || seen.contains(next) || !readNode(next, &node)
            || quint32(node.size()) != nodeSize)
            return map;
        seen.insert(next);
        n = reinterpret_cast<const uchar*>(node.constData());
        if (n[8] != 2)
            return map;
        from = ReadBE16(n + nodeSize - 2);
        to = ReadBE16(n + nodeSize - 4);
    }
    quint32 used = 0;
    for (quint32 i = 0; i < total; ++i)
        used += (quint8(bits[int(i / 8)]) >> (7 - i % 8)) & 1;
    if (!(quint8(bits[0]) & 0x80) || used != total - free)
        return map;
    map.m_bits = bits;
    map.m_totalNodes = total;
    return map;
}
