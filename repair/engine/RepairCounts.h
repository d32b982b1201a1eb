#pragma once
#include <QtGlobal>

// What one rebuild pass did to the volume's items, for the result the user
// reads: every item dropped or moved is counted with its reason.
struct RepairCounts
{
    quint32 placedBack = 0;        // folder and file records kept in their own folders
    quint32 movedToLostItems = 0;  // items whose folder is lost, now in the lost-items folder
    quint32 threadsMade = 0;       // threads made anew from their record's key
    quint32 forksCut = 0;          // forks cut to the extents that lie inside the volume and overlap no kept fork
    quint32 extentRecordsCut = 0;  // extents-overflow records cut or dropped for the same reasons
    quint32 droppedThreads = 0;    // threads whose own record was not found
    quint32 droppedCopies = 0;     // older or stale copies of a record that was kept
    quint32 droppedLeftovers = 0;  // records found only in nodes the node map marks free
    quint32 droppedBroken = 0;     // records that failed their own checks
};
