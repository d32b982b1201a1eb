#include "repair/engine/CatalogRawScan.h"

#include "common/ByteOrder.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace {
constexpr quint32 kDescriptorBytes = 14;
constexpr quint32 kUnexaminedTail = 32;   // the last bytes of a node never start a record
constexpr quint32 kMaxKeyLength = 516;
constexpr quint32 kThreadKeyLength = 6;
constexpr quint32 kThreadNameAt = 18;     // from the record's start
constexpr int kMaxNameUnits = 255;
constexpr quint8 kLeafKind = 0xFF;
constexpr quint8 kIndexKind = 0;
constexpr quint8 kHeaderKind = 1;
constexpr quint8 kMapKind = 2;

void Report(const CatalogRecord& r, quint32 offset, bool stale,
            const std::function<void(const CatalogRecord&, quint32, bool)>& found)
{
    const quint32 parent = r.type >= 3 ? r.threadParentId : r.parentId;
    if (parent != r.id)
        found(r, offset, stale);
}

// A name with a NUL after its first other unit runs over the bytes of what
// follows it (a garbled name length): only the private-data folder's name
// begins with NULs.
bool NameRunsOver(const QString& name)
{
    const int text = int(std::find_if(name.begin(), name.end(), [](QChar c) { return !c.isNull(); }) - name.begin());
    return name.indexOf(QChar(0), text) >= 0;
}

// The node's record offsets and, last, its free-space offset, when its
// descriptor names a node kind of its height and the table rises from the
// descriptor's end to the free space in front of itself; else empty.
std::vector<quint32> SoundOffsets(const unsigned char* node, quint32 nodeSize)
{
    const quint8 kind = node[8];
    const quint8 height = node[9];
    const bool known = (kind == kLeafKind && height == 1) || (kind == kIndexKind && height > 1)
        || ((kind == kHeaderKind || kind == kMapKind) && height == 0);
    const quint32 count = ReadBE16(node + 10);
    if (!known || kDescriptorBytes + 2 * (quint64(count) + 1) > nodeSize)
        return {};
    const quint32 tableStart = nodeSize - 2 * (count + 1);
    std::vector<quint32> offsets;
    for (quint32 i = 0; i <= count; ++i) {
        const quint32 at = ReadBE16(node + nodeSize - 2 * (i + 1));
        const quint32 least = offsets.empty() ? kDescriptorBytes : offsets.back() + 1;
        if (at < least || at % 2 != 0 || at > tableStart || (offsets.empty() && at != kDescriptorBytes))
            return {};
        offsets.push_back(at);
    }
    return offsets;
}

bool RecordAt(const unsigned char* node, const CatalogLeafNode& leaf, quint32 p, CatalogRecord* r)
{
    const quint32 keyLength = ReadBE16(node + p);
    return keyLength >= 1 && keyLength <= kMaxKeyLength && keyLength % 2 == 0
        && IsPlausibleCatalogRecord(leaf.ReadAt(p, r), *r);
}

// The first even byte of [from, to) at which a plausible record starts; `to` when none.
quint32 NextRecordStart(const unsigned char* node, const CatalogLeafNode& leaf, quint32 from, quint32 to)
{
    CatalogRecord r;
    for (quint32 p = from; p < to; p += 2)
        if (RecordAt(node, leaf, p, &r))
            return p;
    return to;
}

// Takes the plausible records that start in [from, to), each tried at every
// even byte until one is taken; the walk goes on after it. A thread's name
// length is the one field nothing else checks: a thread whose name would run
// over the start of another record is garbled, and that record is taken.
void Walk(const unsigned char* node, const CatalogLeafNode& leaf, quint32 from, quint32 to, bool stale,
          const std::function<void(const CatalogRecord&, quint32, bool)>& found)
{
    quint32 p = from;
    while (p < to) {
        CatalogRecord r;
        if (!RecordAt(node, leaf, p, &r)) {
            p += 2;
            continue;
        }
        if (r.type >= 3) {
            const quint32 span = std::min(r.end, to);
            const quint32 inner = NextRecordStart(node, leaf, p + kThreadNameAt, span);
            if (inner < span) {
                p = inner;
                continue;
            }
        }
        Report(r, p, stale, found);
        p = r.end;
    }
}

} // namespace

bool IsPlausibleCatalogRecord(CatalogLeafNode::Status status, const CatalogRecord& r)
{
    const int n = r.name.size();
    if (n < 1 || n > kMaxNameUnits || r.id == 0 || NameRunsOver(r.name))
        return false;
    if (status == CatalogLeafNode::kRecord)
        return r.keyLength != kThreadKeyLength && r.parentId != 0 && r.keyLength == quint32(2 * n + 6);
    if (status == CatalogLeafNode::kThread)
        return r.keyLength == kThreadKeyLength && r.threadParentId != 0;
    return false;
}

void SearchCatalogNode(const unsigned char* node, quint32 nodeSize,
                       const std::function<void(const CatalogRecord&, quint32, bool)>& found)
{
    if (nodeSize <= kUnexaminedTail + kDescriptorBytes)
        return;
    const CatalogLeafNode leaf(node, nodeSize, false);
    const quint32 lastStart = nodeSize - kUnexaminedTail;
    const std::vector<quint32> offsets = SoundOffsets(node, nodeSize);
    if (offsets.empty()) {
        Walk(node, leaf, kDescriptorBytes, lastStart, false, found);
        return;
    }
    // Each record the table lists fills its slot; one that reaches past it
    // (a garbled length) is not taken, and the table still gives the next.
    if (node[8] == kLeafKind)
        for (size_t i = 0; i + 1 < offsets.size(); ++i) {
            CatalogRecord r;
            if (IsPlausibleCatalogRecord(leaf.ReadAt(offsets[i], &r), r) && r.end <= offsets[i + 1])
                Report(r, offsets[i], false, found);
        }
    // Free space holds what a rename, a delete or a split left behind.
    Walk(node, leaf, offsets.back(), std::min(lastStart, nodeSize - 2 * quint32(offsets.size())), true, found);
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
