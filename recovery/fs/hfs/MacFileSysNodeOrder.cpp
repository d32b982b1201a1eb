#include "recovery/app/GlobalApp.h"
#include "recovery/fs/hfs/MacFileSys.h"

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

void MacFileSys::SortExtentsNodes(ExtentsNodeInfo* head, bool journal)
{
    std::vector<ExtentsNodeInfo*> nodes = ToVector(head);
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const ExtentsNodeInfo* a, const ExtentsNodeInfo* b) { return a->dwBackLink < b->dwBackLink; });
    if (journal)
        Relink(nodes, m_pJournalExtentsHead, m_pJournalExtentsTail);
    else
        Relink(nodes, m_pExtentsNodeHead, m_pExtentsNodeTail);
}

void MacFileSys::ChainExtentsNodes(ExtentsNodeInfo* head)
{
    if (!head || m_pExtentsFileExtents.IsEmpty() || head->dwBackLink != 0)
        return;
    std::vector<ExtentsNodeInfo*> nodes = ToVector(head);
    // The first node found at each sector; a link to it is followed once only.
    QHash<quint64, ExtentsNodeInfo*> atSector;
    for (ExtentsNodeInfo* n : nodes)
        if (!atSector.contains(n->llFirstSector))
            atSector.insert(n->llFirstSector, n);
    const quint64 base = m_llVolumeStart + quint64(m_dwSectorsPerBlock) * m_pExtentsFileExtents.pHead->start;
    // Node numbers count nodes, so the node's own size in sectors steps them.
    const quint64 nodeSectors = head->dwSectorCount;
    quint32 counter = 1;
    head->dwOrder = 1;
    for (quint32 next = head->dwForwardLink; next;) {
        ExtentsNodeInfo* n = atSector.value(base + quint64(next) * nodeSectors);
        if (!n || n->dwOrder != kUnorderedExtentsNode)
            break;
        n->dwOrder = ++counter;
        next = n->dwForwardLink;
    }
    for (ExtentsNodeInfo* n : nodes)
        if (n->dwOrder == kUnorderedExtentsNode)
            n->dwOrder = ++counter;
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const ExtentsNodeInfo* a, const ExtentsNodeInfo* b) { return a->dwOrder < b->dwOrder; });
    Relink(nodes, m_pExtentsNodeHead, m_pExtentsNodeTail);
}
