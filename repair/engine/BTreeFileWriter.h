#pragma once
#include "repair/engine/CatalogNameOrder.h"

#include <QString>
#include <QtGlobal>

#include <atomic>

// The header values a new tree keeps; the caller takes them from the old tree
// where it can still be read.
struct BTreeHeaderValues {
    quint32 nodeSize = 4096;
    quint16 maxKeyLength = 516;
    quint32 totalNodes = 0;      // the tree's fork in nodes: fork bytes / nodeSize
    quint32 clumpSize = 0;
    quint8 btreeType = 0;
    quint8 keyCompareType = kCaseFoldingCompare;
    quint32 attributes = 6;      // 2 big keys, 4 variable-length index keys
};

// What InitializeBTree wrote, or why it wrote nothing.
struct BTreeWriteResult {
    bool ok = false;
    bool stopped = false;
    QString error;               // set when !ok and not stopped
    quint32 nodes = 0;           // in the tree file, map nodes included
    quint32 mapNodes = 0;
    quint16 depth = 0;
    quint32 rootNode = 0;
    quint32 leafNodes = 0;
    quint32 lastLeafNode = 0;
    quint32 leafRecords = 0;
};

// Turns a leaves file (leaf nodes in key order, no header) into a complete tree
// file: node 0 the header, node 1 the first leaf, node 2 the second, node 3 the
// first index node; further leaves follow, a new height-2 index node in front of
// the leaves it indexes; the upper levels after the last leaf, the root last;
// then the map nodes that the allocation map of the whole fork needs. A tree of more nodes than
// totalNodes, a work folder with less room than the fork, a short write or a
// stop leave no tree file behind.
BTreeWriteResult InitializeBTree(const QString& leavesPath, const QString& treePath,
                                 const BTreeHeaderValues& header, const std::atomic<bool>& stop);

// Map nodes a tree fork of `forkNodes` nodes needs beside its header's map record.
quint32 MapNodesNeeded(quint32 forkNodes, quint32 nodeSize);
