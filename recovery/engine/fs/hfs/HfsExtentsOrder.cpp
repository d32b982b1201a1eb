#include "recovery/engine/fs/hfs/HfsExtentsOrder.h"

#include "recovery/engine/fs/hfs/MacFileSys.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace {

std::vector<ExtentsNodeInfo*> ToVector(ExtentsNodeInfo* head)
{
    std::vector<ExtentsNodeInfo*> nodes;
    for (ExtentsNodeInfo* n = head; n; n = n->pNext)
        nodes.push_back(n);
    return nodes;
}

// Relinks the nodes in vector order; the tail follows, so later appends stay right.
void Relink(const std::vector<ExtentsNodeInfo*>& nodes, ExtentsNodeInfo*& head, ExtentsNodeInfo*& tail)
{
    head = tail = nullptr;
    for (ExtentsNodeInfo* n : nodes) {
        n->pNext = nullptr;
        AppendToList(head, tail, n);
    }
}

} // namespace

void SortExtentsNodeList(ExtentsNodeInfo*& head, ExtentsNodeInfo*& tail)
{
    std::vector<ExtentsNodeInfo*> nodes = ToVector(head);
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const ExtentsNodeInfo* a, const ExtentsNodeInfo* b) { return a->dwBackLink < b->dwBackLink; });
    Relink(nodes, head, tail);
}

void ChainExtentsNodeList(ExtentsNodeInfo*& head, ExtentsNodeInfo*& tail, quint64 treeStart)
{
    if (!head || head->dwBackLink != 0)
        return;
    std::vector<ExtentsNodeInfo*> nodes = ToVector(head);
    // The first node found at each sector; a link to it is followed once only.
    QHash<quint64, ExtentsNodeInfo*> atSector;
    for (ExtentsNodeInfo* n : nodes)
        if (!atSector.contains(n->llFirstSector))
            atSector.insert(n->llFirstSector, n);
    // Node numbers count nodes, so the node's own size in sectors steps them.
    const quint64 nodeSectors = head->dwSectorCount;
    quint32 counter = 1;
    head->dwOrder = 1;
    for (quint32 next = head->dwForwardLink; next;) {
        ExtentsNodeInfo* n = atSector.value(treeStart + quint64(next) * nodeSectors);
        if (!n || n->dwOrder != MacFileSys::kUnorderedExtentsNode)
            break;
        n->dwOrder = ++counter;
        next = n->dwForwardLink;
    }
    for (ExtentsNodeInfo* n : nodes)
        if (n->dwOrder == MacFileSys::kUnorderedExtentsNode)
            n->dwOrder = ++counter;
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const ExtentsNodeInfo* a, const ExtentsNodeInfo* b) { return a->dwOrder < b->dwOrder; });
    Relink(nodes, head, tail);
}
