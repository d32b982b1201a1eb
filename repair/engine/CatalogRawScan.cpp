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
constexpr quint32 kMinKeyBytes = 8;       // key length, parent ID, name length
constexpr quint32 kFolderBodyBytes = 88;
constexpr quint32 kFileBodyBytes = 248;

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

// The node's record offsets and, last, its free-space offset as it reads,
// when the record offsets rise from the descriptor's end to the table; else
// empty. The free-space offset is not asked to follow them: a garbled one
// must not cost the records the table places. The descriptor's kind and
// height are not asked either: a garbled kind must not hide a leaf's
// records, and the records of other nodes fail the record checks.
std::vector<quint32> SoundOffsets(const unsigned char* node, quint32 nodeSize)
{
    const quint32 count = ReadBE16(node + 10);
    if (kDescriptorBytes + 2 * (quint64(count) + 1) > nodeSize)
        return {};
    const quint32 tableStart = nodeSize - 2 * (count + 1);
    std::vector<quint32> offsets;
    for (quint32 i = 0; i <= count; ++i) {
        const quint32 at = ReadBE16(node + nodeSize - 2 * (i + 1));
        const quint32 least = offsets.empty() ? kDescriptorBytes : offsets.back() + 1;
        const bool free = i == count && count > 0;
        if (!free && (at < least || at % 2 != 0 || at > tableStart || (offsets.empty() && at != kDescriptorBytes)))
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
// `taken`, when given, gets the bytes [start, end) of each record taken.
void Walk(const unsigned char* node, const CatalogLeafNode& leaf, quint32 from, quint32 to, bool stale,
          const std::function<void(const CatalogRecord&, quint32, bool)>& found,
          std::vector<std::pair<quint32, quint32>>* taken = nullptr)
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
        if (taken)
            taken->emplace_back(p, r.end);
        p = r.end;
    }
}

// The key that the name length of a key at `from` gives, when it ends at
// `keyEnd` and names a parent: its parent and name into `g`.
bool KeyByNameLength(const unsigned char* node, quint32 from, quint32 keyEnd, GarbledKeyRecord* g)
{
    const quint32 units = ReadBE16(node + from + 6);
    if (units < 1 || units > quint32(kMaxNameUnits) || keyEnd != from + kMinKeyBytes + 2 * units
        || ReadBE32(node + from + 2) == 0)
        return false;
    QString name(int(units), Qt::Uninitialized);
    for (quint32 i = 0; i < units; ++i)
        name[int(i)] = QChar(ReadBE16(node + from + kMinKeyBytes + 2 * i));
    if (NameRunsOver(name))
        return false;
    g->parentId = ReadBE32(node + from + 2);
    g->name = name;
    return true;
}

// A folder or file record at `p` that ends by `to`, whose key-length field
// alone is garbled: with the length its name length gives, it passes every
// check of a record. Its type, or 0.
quint16 RecordByNameLength(const unsigned char* node, quint32 nodeSize, quint32 p, quint32 to, GarbledKeyRecord* g)
{
    if (p + kMinKeyBytes > to)
        return 0;
    const quint32 keyLength = 6 + 2 * quint32(ReadBE16(node + p + 6));
    const quint32 body = p + 2 + keyLength;
    if (keyLength > kMaxKeyLength || ReadBE16(node + p) == keyLength || body + 2 > to)
        return 0;
    const quint16 type = ReadBE16(node + body);
    if ((type != 1 && type != 2) || body + (type == 1 ? kFolderBodyBytes : kFileBodyBytes) > to)
        return 0;
    QByteArray mended(reinterpret_cast<const char*>(node), int(nodeSize));
    auto* bytes = reinterpret_cast<unsigned char*>(mended.data());
    bytes[p] = quint8(keyLength >> 8);
    bytes[p + 1] = quint8(keyLength);
    const CatalogLeafNode leaf(bytes, nodeSize, false);
    CatalogRecord r;
    if (!RecordAt(bytes, leaf, p, &r) || r.type != type || r.end > to || r.parentId == r.id
        || !KeyByNameLength(node, p, body, g))
        return 0;
    g->type = type;
    g->id = r.id;
    g->offset = p;
    g->end = r.end;
    g->listed = false;
    return type;
}

// In a node whose table is lost: the records with a garbled key-length field
// in the gaps between the records the walk took, [from, lastStart) searched.
void FindGarbledKeys(const unsigned char* node, quint32 nodeSize, quint32 from, quint32 lastStart,
                     const std::vector<std::pair<quint32, quint32>>& taken,
                     const std::function<void(const GarbledKeyRecord&)>& keyGarbled)
{
    quint32 gapStart = from;
    for (size_t i = 0; i <= taken.size(); ++i) {
        const quint32 gapEnd = i < taken.size() ? taken[i].first : nodeSize;
        for (quint32 p = gapStart; p < std::min(gapEnd, lastStart); p += 2) {
            GarbledKeyRecord g;
            if (RecordByNameLength(node, nodeSize, p, gapEnd, &g) != 0) {
                keyGarbled(g);
                p = g.end - 2;
            }
        }
        if (i < taken.size())
            gapStart = taken[i].second;
    }
}

// A folder or file record that fills the slot [from, to) while its key-length
// field does not fit it: its body stands at the slot's end. Its type, or 0.
quint16 RecordWithGarbledKey(const unsigned char* node, quint32 from, quint32 to, GarbledKeyRecord* g)
{
    if (to < from + kMinKeyBytes + 2)
        return 0;
    const quint16 threadType = ReadBE16(node + from + kMinKeyBytes);
    if (ReadBE16(node + from) == kThreadKeyLength && (threadType == 3 || threadType == 4))
        return 0;   // a thread: its item's record makes it anew
    for (const quint16 type : {quint16(1), quint16(2)}) {
        const quint32 body = type == 1 ? kFolderBodyBytes : kFileBodyBytes;
        if (to < from + kMinKeyBytes + body)
            continue;
        const unsigned char* at = node + to - body;
        if (ReadBE16(at) == type && ReadBE32(at + 8) != 0) {
            if (!KeyByNameLength(node, from, to - body, g)) {
                g->parentId = 0;
                g->name.clear();
            }
            g->type = type;
            g->id = ReadBE32(at + 8);
            g->offset = from;
            g->end = to;
            g->listed = true;
            return type;
        }
    }
    return 0;
}

// A node whose table is lost: every even byte is tried.
void WalkWholeNode(const unsigned char* node, quint32 nodeSize, const CatalogLeafNode& leaf,
                   const std::function<void(const GarbledKeyRecord&)>& keyGarbled,
                   const std::function<void(const CatalogRecord&, quint32, bool)>& found)
{
    const quint32 lastStart = nodeSize - kUnexaminedTail;
    std::vector<std::pair<quint32, quint32>> taken;
    Walk(node, leaf, kDescriptorBytes, lastStart, false, found, &taken);
    if (keyGarbled && (node[8] == kLeafKind || !taken.empty()))
        FindGarbledKeys(node, nodeSize, kDescriptorBytes, lastStart, taken, keyGarbled);
}

} // namespace

bool IsPlausibleCatalogRecord(CatalogLeafNode::Status status, const CatalogRecord& r)
{
    const int n = r.name.size();
    if (n < 1 || n > kMaxNameUnits || r.id == 0 || NameRunsOver(r.name))
        return false;
    if (status == CatalogLeafNode::kRecord)
        return r.keyLength != kThreadKeyLength && r.parentId != 0 && r.keyLength == quint32(2 * n + 6);
    // A thread's key holds an empty name: its name-length field, just before the body, reads 0.
    if (status == CatalogLeafNode::kThread)
        return r.keyLength == kThreadKeyLength && r.threadParentId != 0 && r.data && ReadBE16(r.data - 2) == 0;
    return false;
}

void SearchCatalogNode(const unsigned char* node, quint32 nodeSize,
                       const std::function<void(const CatalogRecord&, quint32, bool)>& found,
                       const std::function<void(const GarbledKeyRecord&)>& keyGarbled)
{
    if (nodeSize <= kUnexaminedTail + kDescriptorBytes)
        return;
    const CatalogLeafNode leaf(node, nodeSize, false);
    const quint32 lastStart = nodeSize - kUnexaminedTail;
    const std::vector<quint32> offsets = SoundOffsets(node, nodeSize);
    if (offsets.empty()) {
        WalkWholeNode(node, nodeSize, leaf, keyGarbled, found);
        return;
    }
    // Each record the table lists fills its slot; one that reaches past it
    // (a garbled length) is not taken, and the table still gives the next.
    // The last one's slot ends at the table: the free-space offset, the one
    // field that nothing else vouches for, bounds it only where it fits.
    // A slot whose key is garbled counts only in a node that is a leaf by its
    // descriptor or by another record it holds.
    const size_t count = offsets.size() - 1;
    const quint32 tableStart = nodeSize - 2 * quint32(offsets.size());
    const quint32 free = offsets.back();
    const bool freeFits = count > 0 && free > offsets[count - 1] && free % 2 == 0 && free <= tableStart;
    const auto read = [&](size_t i, CatalogRecord* r) {
        return IsPlausibleCatalogRecord(leaf.ReadAt(offsets[i], r), *r)
            && r->end <= (i + 1 < count ? offsets[i + 1] : tableStart);
    };
    CatalogRecord lastRecord;
    const bool lastReads = count > 0 && read(count - 1, &lastRecord);
    if (count > 0 && !freeFits && !lastReads) {
        WalkWholeNode(node, nodeSize, leaf, keyGarbled, found);
        return;
    }
    bool leafRecords = node[8] == kLeafKind;
    std::vector<size_t> garbled;
    for (size_t i = 0; i < count; ++i) {
        CatalogRecord r;
        if (read(i, &r)) {
            Report(r, offsets[i], false, found);
            leafRecords = true;
        } else {
            garbled.push_back(i);
        }
    }
    for (const size_t i : garbled) {
        const quint32 end = i + 1 < count ? offsets[i + 1] : free;
        GarbledKeyRecord g;
        if (keyGarbled && leafRecords && (i + 1 < count || freeFits)
            && RecordWithGarbledKey(node, offsets[i], end, &g) != 0)
            keyGarbled(g);
    }
    // Free space holds what a rename, a delete or a split left behind.
    const quint32 freeFrom = lastReads ? std::max(lastRecord.end, freeFits ? free : 0) : free;
    Walk(node, leaf, freeFrom, std::min(lastStart, tableStart), true, found);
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
