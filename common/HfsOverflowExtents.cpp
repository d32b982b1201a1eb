/*
 * Gathers one fork's overflow extents by scanning nodes by number, so the tree's index nodes and
 * links are not needed. TakeLeaf copies matching records from each leaf into a map sorted by start
 * block, and CollectOverflowExtents then chains them from blocksBefore on. Stopping early still
 * returns what the records read so far give.
 */
#include "common/HfsOverflowExtents.h"

#include "common/ByteOrder.h"

#include <array>
#include <cstring>
#include <map>

namespace {
constexpr quint32 kDescriptorBytes = 14;
constexpr quint8 kLeafKind = 0xFF;
constexpr quint16 kKeyLength = 10;        // fork type, pad, file ID, start block
constexpr quint32 kRecordBytes = 2 + kKeyLength + 8 * 8;
constexpr int kExtentsPerRecord = 8;
using ExtentRecord = std::array<unsigned char, 8 * kExtentsPerRecord>;

// The records of one leaf that belong to the fork, by their start block.
void TakeLeaf(const unsigned char* node, quint32 nodeSize, quint32 fileId, quint8 forkType,
              std::map<quint32, ExtentRecord>* records)
{
    if (node[8] != kLeafKind)
        return;
    const quint32 count = ReadBE16(node + 10);
    // A count whose offset table cannot fit rejects the whole leaf, whereas a bad offset below
    // drops just its own record.
    if (kDescriptorBytes + 2 * (quint64(count) + 1) > nodeSize)
        return;
    const quint32 tableStart = nodeSize - 2 * (count + 1);
    for (quint32 i = 0; i < count; ++i) {
        const quint32 at = ReadBE16(node + nodeSize - 2 - 2 * i);
        if (at < kDescriptorBytes || quint64(at) + kRecordBytes > tableStart)
            continue;
        const unsigned char* r = node + at;
        if (ReadBE16(r) == kKeyLength && r[2] == forkType && ReadBE32(r + 4) == fileId) {
            ExtentRecord extents;
            std::memcpy(extents.data(), r + 2 + kKeyLength, extents.size());
            // emplace keeps the first record found for a start block; a later duplicate is
            // ignored.
            records->emplace(ReadBE32(r + 8), extents);
        }
    }
}

} // namespace

std::vector<HfsExtent> CollectOverflowExtents(quint32 fileId, quint8 forkType, quint64 blocksBefore,
                                              quint32 nodeSize, quint32 nodeCount,
                                              const std::function<bool(quint32, unsigned char*)>& readNode,
                                              const std::function<bool()>& stopped)
{
    std::vector<HfsExtent> extents;
    // The least useful node holds the descriptor, one 76-byte record and two offsets: 94 bytes.
    if (nodeSize < kDescriptorBytes + kRecordBytes + 4)
        return extents;
    std::vector<unsigned char> node(nodeSize);
    std::map<quint32, ExtentRecord> records;
    // Node 0 is the tree's header node.
    for (quint32 n = 1; n < nodeCount && !stopped(); ++n)
        if (readNode(n, node.data()))
            TakeLeaf(node.data(), nodeSize, fileId, forkType, &records);
    quint64 next = blocksBefore;
    for (const auto& r : records) {
        // With blocksBefore 100, a record at 100 holding 20 and 30 blocks moves next to 150; a
        // record at 160 then ends the list.
        if (r.first != next)
            break;
        for (int i = 0; i < kExtentsPerRecord; ++i) {
            const HfsExtent e{ReadBE32(r.second.data() + 8 * i), ReadBE32(r.second.data() + 8 * i + 4)};
            if (e.blockCount == 0)
                break;
            extents.push_back(e);
            next += e.blockCount;
        }
    }
    return extents;
}
