/*
 * Reads a leaf node's records through its own offset table, but only once the whole table has
 * proved consistent, so one bad offset rejects all of the node's records.
 */
#include "repair/engine/CatalogListedRecords.h"

#include "common/ByteOrder.h"
#include "repair/engine/CatalogRawScan.h"

namespace {
constexpr quint32 kDescriptorBytes = 14;
constexpr quint8 kLeafKind = 0xFF;
} // namespace

std::vector<quint32> SoundRecordOffsets(const unsigned char* node, quint32 nodeSize)
{
    const quint32 count = ReadBE16(node + 10);
    if (kDescriptorBytes + 2 * (quint64(count) + 1) > nodeSize)
        return {};
    const quint32 tableStart = nodeSize - 2 * (count + 1);
    std::vector<quint32> offsets;
    offsets.reserve(count + 1);
    for (quint32 i = 0; i <= count; ++i) {
        // The table grows backwards from the node's end: with 4096 bytes and 2 records, the
        // entries lie at 4094, 4092 and 4090, the last holding the free-space offset.
        const quint32 at = ReadBE16(node + nodeSize - 2 * (i + 1));
        const quint32 least = offsets.empty() ? kDescriptorBytes : offsets.back() + 1;
        if (at < least || at % 2 != 0 || at > tableStart || (offsets.empty() && at != kDescriptorBytes))
            return {};
        offsets.push_back(at);
    }
    return offsets;
}

void ForEachListedRecord(const unsigned char* node, quint32 nodeSize,
                         const std::function<void(const CatalogRecord&)>& found)
{
    if (nodeSize < kDescriptorBytes + 2 || node[8] != kLeafKind || node[9] != 1)
        return;
    const std::vector<quint32> offsets = SoundRecordOffsets(node, nodeSize);
    // A node with no records yields the free-space offset alone, so there is no pair to bound.
    if (offsets.size() < 2)
        return;
    const CatalogLeafNode leaf(node, nodeSize, false);
    for (size_t i = 0; i + 1 < offsets.size(); ++i) {
        CatalogRecord r;
        if (IsPlausibleCatalogRecord(leaf.ReadAt(offsets[i], &r), r) && r.end <= offsets[i + 1])
            found(r);
    }
}
