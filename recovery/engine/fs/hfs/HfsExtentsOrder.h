#pragma once
#include "recovery/engine/fs/hfs/HfsScanRecords.h"

#include <QtGlobal>

// The order in which found extents-overflow leaf nodes are searched: the
// leaves of the live tree first, along their forward links, so that an old
// copy of a leaf never shadows the current one.

// Stable sort by backward link, ascending.
void SortExtentsNodeList(ExtentsNodeInfo*& head, ExtentsNodeInfo*& tail);

// From the leaf whose backward link is 0, follows the forward links (node k of
// the extents tree starts at treeStart + k * the node's sectors) and numbers
// the leaves met; the rest are numbered on in list order; the list is then
// sorted by number. A list without a first leaf stays as it is; a link back
// to a numbered leaf ends the chain.
void ChainExtentsNodeList(ExtentsNodeInfo*& head, ExtentsNodeInfo*& tail, quint64 treeStart);
