/*
 * Nodes are allocated on append, handed between lists without copying, and live until Free, since
 * the list has no destructor.
 */
#include "recovery/engine/fs/hfs/HfsScanRecords.h"

void ExtentList::Append(quint64 start, quint32 count)
{
    auto* node = new ExtentListNode();
    node->start = start;
    node->count = count;
    AppendToList(pHead, pTail, node);
}

void ExtentList::AppendList(ExtentList& other)
{
    // An empty other would null pTail while pHead still holds nodes.
    if (!other.pHead)
        return;
    if (pTail)
        pTail->pNext = other.pHead;
    else
        pHead = other.pHead;
    pTail = other.pTail;
    other.pHead = other.pTail = nullptr;
}

void ExtentList::Free()
{
    FreeNodeList(pHead, pTail);
}

quint32 ExtentList::Count() const
{
    quint32 n = 0;
    for (const ExtentListNode* e = pHead; e; e = e->pNext)
        ++n;
    return n;
}

quint64 ExtentList::SumCounts() const
{
    // The sum of two 32-bit counts can already exceed 32 bits.
    quint64 sum = 0;
    for (const ExtentListNode* e = pHead; e; e = e->pNext)
        sum += e->count;
    return sum;
}
