#pragma once
#include <QtGlobal>

#include <functional>
#include <vector>

struct HfsExtent {
    quint32 startBlock = 0;
    quint32 blockCount = 0;
};

// The extents an HFS+ extents overflow file lists for one fork of a file,
// following the `blocksBefore` blocks that the fork record's eight extents
// hold, in file order. Every leaf node of the file is read through `readNode`
// (node number, node buffer of nodeSize bytes); a record that does not take
// up exactly where the extents so far end stops the list, so a gap or an
// overlap never yields a wrong extent.
std::vector<HfsExtent> CollectOverflowExtents(quint32 fileId, quint8 forkType, quint64 blocksBefore,
                                              quint32 nodeSize, quint32 nodeCount,
                                              const std::function<bool(quint32, unsigned char*)>& readNode,
                                              const std::function<bool()>& stopped);
