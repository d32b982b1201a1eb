#pragma once
#include "common/HfsCatalogNode.h"

#include <functional>
#include <vector>

// The record offsets of a node's offset table and, last, its free-space
// offset, when the table rises from the descriptor's end, at even bytes, to
// the free space in front of itself; else empty.
std::vector<quint32> SoundRecordOffsets(const unsigned char* node, quint32 nodeSize);

// The records a leaf's sound offset table lists, as the raw scan bounds them:
// each ends before the next offset (the last before the free space) and
// passes the record checks; one that does not is no record. A node that is
// no leaf of height 1, or whose table is not sound, lists nothing.
void ForEachListedRecord(const unsigned char* node, quint32 nodeSize,
                         const std::function<void(const CatalogRecord&)>& found);
