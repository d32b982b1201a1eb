#pragma once
#include "common/HfsTreeChecks.h"
#include "recovery/engine/fs/NtfsRecordInfo.h"

#include <QtGlobal>

#include <cstddef>

// Lists and records the HFS scanner keeps about a volume's layout.

// One extent: allocation blocks of a fork, or a run of sectors once the deep
// scan has queued the catalog nodes it found. The start is 64-bit so that a
// sector run beyond 2 TiB keeps its place.
struct ExtentListNode {
    quint64 start = 0;
    quint32 count = 0;
    ExtentListNode* pNext = nullptr;
};

// A singly linked extent list with its tail; the list owns its nodes.
struct ExtentList {
    ExtentListNode* pHead = nullptr;
    ExtentListNode* pTail = nullptr;

    void Append(quint64 start, quint32 count);
    void AppendList(ExtentList& other);   // takes other's nodes, leaving it empty
    void Free();
    quint32 Count() const;
    quint64 SumCounts() const;
    bool IsEmpty() const { return pHead == nullptr; }
};

// A run of free allocation blocks: absolute sectors first <= s < end.
struct FreeSectorRun {
    quint64 llFirstSector = 0;
    quint64 llEndSector = 0;
    FreeSectorRun* pNext = nullptr;
};

#pragma pack(push, 1)
// A run of catalog leaf nodes found in raw sectors, as scan files store it.
struct StoredCatalogNodeRun {
    quint32 dwFirstSector;     // low 32 bits
    quint32 dwSectorCount;
    quint32 dwNodeSize;
    quint32 dwReserved;
    quint8 bFormat;
    quint32 pNextSlot;         // stored pointer slot, always 0
};

// An extents-overflow leaf node found in raw sectors, as scan files store it.
struct StoredExtentsNodeInfo {
    quint32 dwFirstSector;     // low 32 bits
    quint32 dwSectorCount;
    quint32 dwBackLink;
    quint32 dwForwardLink;
    quint32 dwOrder;
    quint32 pNextSlot;         // stored pointer slot, always 0
};
#pragma pack(pop)
static_assert(sizeof(StoredCatalogNodeRun) == 21, "catalog node run");
static_assert(sizeof(StoredExtentsNodeInfo) == 24, "extents node info");

// In memory the full 64-bit first sector sits beside the stored low half.
struct CatalogNodeRun : StoredCatalogNodeRun {
    quint64 llFirstSector = 0;
    CatalogNodeRun* pNext = nullptr;
};

struct ExtentsNodeInfo : StoredExtentsNodeInfo {
    quint64 llFirstSector = 0;
    ExtentsNodeInfo* pNext = nullptr;
};

// A directory of another file system met by the sector pass.
struct ForeignDirNode {
    quint32 dwParent = 0;      // NTFS parent record number, or the ".." entry's first cluster
    quint64 llSector = 0;      // volume sector of the FILE record or the directory cluster
    quint8 bProcessed = 0;
    quint32 dwOwnId = 0;       // NTFS record number, or the "." entry's first cluster
    quint8 bKind = 0;          // 0 NTFS directory, 1 FAT directory
    ForeignDirNode* pNext = nullptr;
};

// Appends a record at the tail of a singly linked list of records that end in pNext.
template <typename T>
void AppendToList(T*& head, T*& tail, T* node)
{
    if (tail)
        tail->pNext = node;
    else
        head = node;
    tail = node;
}

// Frees a singly linked list of records that end in pNext.
template <typename T>
void FreeNodeList(T*& head, T*& tail)
{
    while (head) {
        T* next = head->pNext;
        delete head;
        head = next;
    }
    tail = nullptr;
}
