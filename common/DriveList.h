#pragma once
#include "common/Drive.h"

#include <QMutex>

// The program's drive list: whole disks first, then the volumes grouped by disk.
extern Drive* pDriveListStart;
extern Drive* pDriveListEnd;      // last whole disk while disks are appended
extern quint32 dwGlobalId;        // next drive number

// Held by a loader for the whole rebuild and by readers while they walk the list.
QMutex& DriveListLock();

// Frees every record (not what pLostData points to) and restarts the numbering at 1. Caller holds the lock.
void FreeDriveList();

// Appends a record after the list's last record. Caller holds the lock.
void AppendToDriveList(Drive* drive);

// The record with this number, or null. Caller holds the lock.
Drive* FindDrive(quint32 id);
