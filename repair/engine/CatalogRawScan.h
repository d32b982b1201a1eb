#pragma once
#include "common/HfsCatalogNode.h"

#include <functional>

// Looks for HFS+ catalog leaf records at every even position of one node's
// bytes, trusting nothing of the node's structure but the offset table's
// bound: a record is taken when its fields are plausible and it ends inside
// the node, before the offset table. `found` gets each record that does not
// name itself as its parent, with the byte at which its key-length field lies.
void SearchCatalogNode(const unsigned char* node, quint32 nodeSize,
                       const std::function<void(const CatalogRecord&, quint32 offset)>& found);

// Whether a record that the leaf reader decoded at some position is plausible.
bool IsPlausibleCatalogRecord(CatalogLeafNode::Status status, const CatalogRecord& record);
