#pragma once
#include "common/HfsVolumeSeen.h"
#include "recovery/engine/fs/hfs/HfsScanRecords.h"

#include <QtGlobal>

#include <functional>
#include <vector>

// Where a stretch of a sector pass puts the HFS B-tree leaf nodes it finds.
struct HfsNodeLists {
    CatalogNodeRun*& runHead;
    CatalogNodeRun*& runTail;
    ExtentsNodeInfo*& extentsHead;
    ExtentsNodeInfo*& extentsTail;
    // When set and still 0, takes the first sector of the first extents
    // header node met (where the extents tree's node 0 lies).
    quint64* extentsHeader = nullptr;
};

// Tests whether a sector that ends in the offset 14 (the first record of every
// B-tree node) closes a catalog or extents leaf node, at the node sizes HFS+
// volumes use, and records the node. Every deep scan that meets HFS nodes,
// its own or another file system's, probes through this one test.
class HfsNodeProbe
{
public:
    // Reads `bytes` bytes from absolute sector `first`; false when it cannot.
    using NodeReadFn = std::function<bool(quint64 first, quint16 bytes, quint8* out)>;

    // volumeBlocks bounds the extents leaves' descriptors. A probe of a plain
    // HFS volume (hfs set) looks for its 512-byte catalog leaf nodes instead.
    HfsNodeProbe(quint32 sectorSize, quint64 volumeBlocks, NodeReadFn read, bool hfs = false);

    // Whether a sector's last two bytes may end a node.
    static bool MayEndNode(const quint8* sector, quint32 sectorSize);
    // The header node of an extents tree: kind 1, height 0, three records, keys of 10 bytes.
    static bool IsExtentsHeaderNode(const quint8* node, quint32 size);
    // d: absolute sector; no node may start before `lowest` (the volume's start).
    bool Probe(quint64 d, quint64 lowest, const HfsNodeLists& lists);

private:
    // Reads the node of `size` bytes whose last sector is d into m_node: the
    // size must be whole sectors, and the node must start at or after both
    // `lowest` and `end`. Its first sector goes to *first.
    bool ReadNodeEndingAt(quint64 d, quint64 lowest, quint64 end, quint16 size, quint64* first);
    void RecordCatalogNode(quint64 f, quint16 size, quint8 format, const HfsNodeLists& lists);

    quint32 m_ss;
    quint64 m_volumeBlocks;
    bool m_hfs;
    NodeReadFn m_read;
    std::vector<quint8> m_node;
    // Where the last accepted node of each kind ended: nodes do not overlap.
    quint64 m_catalogEnd = 0;
    quint64 m_extentsEnd = 0;
};
