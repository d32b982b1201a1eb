#include "common/DiskSideLists.h"

APFS_DRIVE* pAPFS_DRIVEStart = nullptr;
APFS_DRIVE* pAPFS_DRIVEEnd = nullptr;
EFS_DRIVE* pEFS_DRIVEStart = nullptr;
EFS_DRIVE* pEFS_DRIVEEnd = nullptr;
ModelSerial* pModelSerialStart = nullptr;
ModelSerial* pModelSerialEnd = nullptr;

namespace {

template <class Node> void FreeList(Node*& start, Node*& end)
{
    for (Node* n = start; n;) {
        Node* next = n->pNext;
        delete n;
        n = next;
    }
    start = end = nullptr;
}

} // namespace

void FreeAPFSDriveList() { FreeList(pAPFS_DRIVEStart, pAPFS_DRIVEEnd); }
void FreeEFSDriveList() { FreeList(pEFS_DRIVEStart, pEFS_DRIVEEnd); }
void FreeModelSerialList() { FreeList(pModelSerialStart, pModelSerialEnd); }
