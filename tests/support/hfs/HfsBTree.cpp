/*
 * Turns sorted key and data records into the bytes of a B-tree file, from the leaves up. Pack
 * splits a level's records into groups, Node lays out each group as one node, and the node's first
 * key with its number becomes a record of the level above. This repeats until a level has a single
 * node, the root. The header node stands first in the file but is made last, because its fields
 * depend on the finished levels.
 */
#include "HfsBTree.h"

#include <QtEndian>

#include <cstring>

namespace {

constexpr int kDescriptorBytes = 14;
constexpr char kLeafKind = char(0xFF);
constexpr char kIndexKind = 0;

void Put16(QByteArray* b, int at, quint16 v) { qToBigEndian(v, b->data() + at); }
void Put32(QByteArray* b, int at, quint32 v) { qToBigEndian(v, b->data() + at); }

// A node's records, each padded to an even length, with the offset table at
// the node's end; records[i]'s offset lands in offsets.
QByteArray Node(quint32 nodeSize, char kind, quint8 height, const QList<QByteArray>& records,
                QList<quint32>* offsets)
{
    QByteArray node(int(nodeSize), '\0');
    node[8] = kind;
    node[9] = char(height);
    Put16(&node, 10, quint16(records.size()));
    int at = kDescriptorBytes;
    for (int i = 0; i < records.size(); ++i) {
        // The offset table grows backward from the node's end: with 4096-byte nodes, record 0's
        // offset sits at 4094 and record 1's at 4092.
        Put16(&node, int(nodeSize) - 2 * (i + 1), quint16(at));
        offsets->append(quint32(at));
        std::memcpy(node.data() + at, records[i].constData(), size_t(records[i].size()));
        at += records[i].size();
    }
    // One entry more than there are records, telling where the free space begins.
    Put16(&node, int(nodeSize) - 2 * (int(records.size()) + 1), quint16(at));
    return node;
}

// Groups records into nodes: as many as fit, at most maxPerNode when set.
QList<QList<QByteArray>> Pack(const QList<QByteArray>& records, quint32 nodeSize, int maxPerNode)
{
    QList<QList<QByteArray>> nodes;
    int used = 0;
    for (const QByteArray& r : records) {
        // The last term counts offsets for the records present, the new one and the free space. In
        // a 512-byte node whose 3 records take 400 bytes, 14 + 400 + 88 + 10 = 512 still fits; a
        // 90-byte record opens a new node.
        const bool full = !nodes.isEmpty()
            && ((maxPerNode > 0 && nodes.last().size() >= maxPerNode)
                || kDescriptorBytes + used + r.size() + 2 * (nodes.last().size() + 2) > int(nodeSize));
        if (nodes.isEmpty() || full) {
            nodes.append(QList<QByteArray>());
            used = 0;
        }
        nodes.last().append(r);
        used += r.size();
    }
    return nodes;
}

QByteArray Even(QByteArray bytes)
{
    if (bytes.size() % 2)
        bytes.append('\0');
    return bytes;
}

QByteArray IndexKey(const QByteArray& key, const HfsBTreeHeader& h)
{
    if (h.attributes & 4)
        return key;
    QByteArray padded = key.left(2 + h.maxKeyLength);
    padded.resize(2 + h.maxKeyLength, '\0');
    // The length field has to match the padding: with maxKeyLength 20, a 12-byte key becomes 22
    // bytes and its length reads 20, so the child pointer is found after it.
    Put16(&padded, 0, h.maxKeyLength);
    return padded;
}

} // namespace

QByteArray BTreeHeaderNode(const HfsBTreeHeader& h)
{
    const int size = int(h.nodeSize);
    QByteArray node(size, '\0');
    node[8] = 1;   // header node
    Put16(&node, 10, 3);
    Put16(&node, 14, h.depth);
    Put32(&node, 16, h.root);
    Put32(&node, 20, h.leafRecords);
    Put32(&node, 24, h.firstLeaf);
    Put32(&node, 28, h.lastLeaf);
    Put16(&node, 32, quint16(h.nodeSize));
    Put16(&node, 34, h.maxKeyLength);
    Put32(&node, 36, h.totalNodes);
    Put32(&node, 40, h.freeNodes);
    Put32(&node, 46, h.clumpSize);
    node[50] = char(h.btreeType);
    node[51] = char(h.keyCompareType);
    Put32(&node, 52, h.attributes);
    // Header record (106 bytes), user data record (128), map record up to the offsets.
    const quint16 offsets[] = {14, 120, 248, quint16(size - 8)};
    // Three records need four offsets; the last, size - 8, ends the map where this table starts.
    for (int k = 0; k < 4; ++k)
        Put16(&node, size - 2 * (k + 1), offsets[k]);
    const quint32 used = h.totalNodes - h.freeNodes;
    // Nodes in use have the lowest numbers, one bit each from the high bit down: node 9 is 0x40 in
    // byte 249. The second condition keeps the bits out of the offset table.
    for (quint32 n = 0; n < used && 248 + int(n / 8) < size - 8; ++n)
        node[248 + int(n / 8)] = char(node[248 + int(n / 8)] | (0x80 >> (n % 8)));
    return node;
}

HfsBTree BuildBTree(const QList<HfsBTreeRecord>& records, const HfsBTreeOptions& options)
{
    HfsBTree tree;
    tree.header = options.header;
    HfsBTreeHeader& h = tree.header;
    QList<QByteArray> level;
    for (const HfsBTreeRecord& r : records)
        level.append(Even(r.key + r.data));

    QList<QByteArray> nodes;   // nodes 1.. in order
    quint32 next = 1;
    quint8 height = 1;
    QList<QList<QByteArray>> packed = Pack(level, h.nodeSize, options.maxRecordsPerLeaf);
    QList<QByteArray> keys;
    for (const HfsBTreeRecord& r : records)
        keys.append(r.key);
    h.leafRecords = quint32(records.size());
    h.depth = 0;
    h.root = 0;
    // Leaves are numbered from 1, so the last leaf's number equals the leaf count. Without records
    // both are 0 and the loop below is skipped.
    h.firstLeaf = packed.isEmpty() ? 0 : 1;
    h.lastLeaf = quint32(packed.size());
    while (!packed.isEmpty()) {
        const quint32 first = next;
        QList<QByteArray> parentRecords;
        int k = 0;
        for (int i = 0; i < packed.size(); ++i) {
            QList<quint32> offsets;
            QByteArray node = Node(h.nodeSize, height == 1 ? kLeafKind : kIndexKind, height, packed[i], &offsets);
            const quint32 number = first + quint32(i);
            if (i + 1 < packed.size())
                Put32(&node, 0, number + 1);
            if (i > 0)
                Put32(&node, 4, number - 1);
            if (height == 1) {
                for (quint32 o : offsets)
                    tree.places.append({number, o});
            } else {
                tree.indexNodes.append(number);
            }
            QByteArray pointer(4, '\0');
            Put32(&pointer, 0, number);
            // k is the position of this node's first key: nodes of 3, 3 and 2 records take keys 0,
            // 3 and 6.
            parentRecords.append(Even(IndexKey(keys[k], h)) + pointer);
            k += int(packed[i].size());
            nodes.append(node);
        }
        next = first + quint32(packed.size());
        h.depth = height;
        h.root = first;
        if (packed.size() == 1)
            break;
        // The next level's keys: each node's first key.
        QList<QByteArray> firstKeys;
        for (int i = 0, at = 0; i < packed.size(); at += int(packed[i].size()), ++i)
            firstKeys.append(keys[at]);
        // Has to match parentRecords one to one, since the next pass finds keys by record
        // position.
        keys = firstKeys;
        packed = Pack(parentRecords, h.nodeSize, 0);
        ++height;
    }
    const quint32 used = quint32(nodes.size()) + 1;
    quint32 total = qMax(used, options.minNodes);
    const quint32 multiple = qMax<quint32>(options.nodesMultiple, 1);
    // Rounds up: 6 nodes with a multiple of 4 give (6 + 3) / 4 * 4 = 8, so 2 are free.
    total = (total + multiple - 1) / multiple * multiple;
    h.totalNodes = total;
    h.freeNodes = total - used;
    tree.bytes = BTreeHeaderNode(h);
    for (const QByteArray& n : nodes)
        tree.bytes += n;
    tree.bytes.resize(qsizetype(total) * h.nodeSize, '\0');
    return tree;
}
