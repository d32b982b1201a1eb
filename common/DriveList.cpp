/*
 * Keeps the one global, singly linked drive list, which owns its records: AppendToDriveList takes
 * heap records and FreeDriveList deletes them.
 */
#include "common/DriveList.h"

Drive* pDriveListStart = nullptr;
Drive* pDriveListEnd = nullptr;
// Starts at 1 because a dwParentId of 0 means no parent.
quint32 dwGlobalId = 1;

QMutex& DriveListLock()
{
    static QMutex lock;
    return lock;
}

void FreeDriveList()
{
    for (Drive* d = pDriveListStart; d;) {
        Drive* next = d->pNext;
        delete d;
        d = next;
    }
    pDriveListStart = nullptr;
    pDriveListEnd = nullptr;
    dwGlobalId = 1;
}

void AppendToDriveList(Drive* drive)
{
    if (!pDriveListStart) {
        pDriveListStart = drive;
        return;
    }
    // pDriveListEnd is just a starting point; the walk finds the real tail.
    Drive* tail = pDriveListEnd ? pDriveListEnd : pDriveListStart;
    while (tail->pNext)
        tail = tail->pNext;
    tail->pNext = drive;
}

Drive* FindDrive(quint32 id)
{
    for (Drive* d = pDriveListStart; d; d = d->pNext)
        if (d->dwId == id)
            return d;
    return nullptr;
}
