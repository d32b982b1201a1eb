#include "recovery/engine/fs/hfs/HfsExtentsOrder.h"
#include "recovery/engine/fs/hfs/MacFileSys.h"

void MacFileSys::SortExtentsNodes(ExtentsNodeInfo* head, bool journal)
{
    ExtentsNodeInfo*& listHead = journal ? m_pJournalExtentsHead : m_pExtentsNodeHead;
    ExtentsNodeInfo*& listTail = journal ? m_pJournalExtentsTail : m_pExtentsNodeTail;
    listHead = head;
    SortExtentsNodeList(listHead, listTail);
}

void MacFileSys::ChainExtentsNodes(ExtentsNodeInfo* head)
{
    if (!head || m_pExtentsFileExtents.IsEmpty())
        return;
    m_pExtentsNodeHead = head;
    // The extents file begins with its header node, node 0.
    const quint64 treeStart = m_llVolumeStart + quint64(m_dwSectorsPerBlock) * m_pExtentsFileExtents.pHead->start;
    ChainExtentsNodeList(m_pExtentsNodeHead, m_pExtentsNodeTail, treeStart);
}
