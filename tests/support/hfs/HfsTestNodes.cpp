/*
 * Builds single HFS Plus structures as byte arrays for tests to paste into an image. The extents
 * leaf is laid out field by field, the tree header node comes from the shared B-tree code, and the
 * journal header carries just its magic, endian mark and size.
 */
#include "HfsTestNodes.h"

#include "HfsBTree.h"

#include <QtEndian>

#include <cstring>

namespace {

constexpr int kNodeSize = 4096;

} // namespace

QByteArray ExtentsLeaf(quint32 forward, quint32 back, int records, quint16 keyLength, quint32 firstStart,
                       quint32 count)
{
    QByteArray node(kNodeSize, '\0');
    const auto be16 = [&](int at, quint16 v) { qToBigEndian(v, node.data() + at); };
    const auto be32 = [&](int at, quint32 v) { qToBigEndian(v, node.data() + at); };
    be32(0, forward);
    be32(4, back);
    node[8] = char(0xFF);
    node[9] = 1;
    be16(10, quint16(records));
    // The extra last round writes the offset of the free space. Records start at 14, 90, 166 and
    // so on, with their offsets at 4094, 4092, 4090; at most 52 records fit before the two meet.
    for (int k = 0; k <= records; ++k) {
        const int o = 14 + 76 * k;
        be16(kNodeSize - 2 * (k + 1), quint16(o));
        if (k == records)
            break;
        // Stored as given, while the record keeps the layout of a 10-byte key.
        be16(o, keyLength);
        be32(o + 4, 1000 + k);   // file ids above 255, as on a real volume
        be32(o + 12, firstStart + 10 * k);
        be32(o + 16, count);
    }
    return node;
}

QByteArray TreeHeaderNode(quint16 maxKeyLength)
{
    HfsBTreeHeader h;
    h.nodeSize = kNodeSize;
    h.maxKeyLength = maxKeyLength;
    return BTreeHeaderNode(h);
}

QByteArray JournalHeader(quint64 size)
{
    QByteArray h(512, '\0');
    const quint8 magic[8] = {0x78, 0x4C, 0x4E, 0x4A, 0x78, 0x56, 0x34, 0x12};
    std::memcpy(h.data(), magic, 8);
    qToLittleEndian(size, h.data() + 24);
    return h;
}
