#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>

// How an item of the damaged volume came out of the rebuild otherwise than it was.
enum class LossKind : quint8 {
    NotPutBack,        // not in the rebuilt catalog
    Moved,             // in the lost-items folder
    Cut,               // a fork holds less data than before
    Emptied,           // both forks hold nothing, where they held data
    NewId,             // at its place, under an ID it did not have
    Renamed,           // in its folder under another name
    PlacedElsewhere,   // in another folder than the lost-items one
    NoTrace,           // an item of this folder left no record and no thread
    KeptAs,            // where its record puts it, though its thread says otherwise and nothing tells which is right
};

// An item whose record and thread name two places (folder and name): which
// one the volume bears out, the record's, the thread's, or neither.
struct TwoReadings {
    enum Verdict : quint8 { Record, Thread, Unsettled };
    quint32 id = 0;
    quint16 kind = 0;   // 1 folder, 2 file
    quint32 recordParentId = 0;
    QString recordName;
    quint32 threadParentId = 0;
    QString threadName;
    Verdict verdict = Unsettled;
};

// Whether the item's data is lost, or may be: not put back, cut, emptied,
// without a trace, or under another ID (what named it by its ID finds it no more).
inline bool LostData(LossKind kind)
{
    switch (kind) {
    case LossKind::Moved:
    case LossKind::Renamed:
    case LossKind::PlacedElsewhere:
    case LossKind::KeptAs: return false;
    case LossKind::NotPutBack:
    case LossKind::Cut:
    case LossKind::Emptied:
    case LossKind::NewId:
    case LossKind::NoTrace: break;
    }
    return true;
}

// Whether the item is whole in the rebuilt catalog, in a folder or under a
// name of its garbled key's, not back in its own folder as it was.
inline bool PutBackElsewhere(LossKind kind)
{
    return kind == LossKind::Renamed || kind == LossKind::PlacedElsewhere;
}

// An item the clean-up dropped because its key failed its checks and no
// thread gave it one, by the parent and name its key's name length gives
// (none: an empty name).
struct KeyLost {
    quint32 parentId = 0;
    QString name;
    quint16 kind = 0;   // 1 folder, 2 file
};

struct ItemLoss {
    QString path;   // on the damaged volume, from the root, "/"-separated; NoTrace: its folder's
    LossKind kind = LossKind::NotPutBack;
    QString now = QString();   // Moved, Renamed, PlacedElsewhere: where it is on the rebuilt volume; KeptAs: where its thread puts it
};

// A fork the pass cut to the blocks it could keep: its file, which fork
// (0x00 data, 0xFF resource), its logical size before and after.
struct ForkCut
{
    quint32 fileId = 0;
    quint8 forkType = 0;
    quint64 oldLength = 0;
    quint64 newLength = 0;
};

// What one rebuild pass did to the volume's items, for the result the user
// reads: every item dropped or moved is counted with its reason.
struct RepairCounts
{
    quint32 placedBack = 0;        // folder and file records kept in their own folders
    quint32 movedToLostItems = 0;  // items whose folder is lost, now in the lost-items folder
    quint32 threadsMade = 0;       // threads made anew from their record's key
    quint32 foldersMade = 0;       // folder records made anew from their thread, for the items they hold
    quint32 idsGiven = 0;          // records that shared an ID with another item, kept under an ID of their own
    quint32 forksCut = 0;          // forks cut to the extents that lie inside the volume and overlap no kept fork
    QList<ForkCut> forkCuts;       // each of them, emptied ones (new length 0) included
    quint32 extentCountsTaken = 0; // impossible extent block counts taken from their fork's total
    quint32 extentRecordsCut = 0;  // extents-overflow records cut or dropped for the same reasons
    quint32 droppedThreads = 0;    // threads whose own record was not found
    quint32 droppedCopies = 0;     // older or stale copies of a record that was kept
    quint32 droppedLeftovers = 0;  // records found only in nodes the node map marks free
    quint32 droppedBroken = 0;     // records that failed their own checks
    // Of those, the items whose slot a sound offset table lists and that no
    // record of their ID stands in for: not put back.
    QList<KeyLost> keysLost;
    // Items whose own record is lost but whose thread names them, by the path
    // their threads and folders give (from the root, "/"-separated): not put back.
    QStringList notPutBack;
    // Every item the rebuilt catalog holds otherwise than the damaged volume's
    // catalog, its leaves read as the raw scan bounds their records; empty
    // only when the repair lost nothing that volume still held.
    QList<ItemLoss> losses;
    // Items that left neither a record nor a thread, as far as the volume's
    // counts agree, and that no NoTrace entry of `losses` names by its folder.
    quint32 noTrace = 0;
    // Where the volume's counts split evenly on whether more left no trace:
    // how many may be missing beyond those, and in which folders, where the
    // folders' valences tell.
    quint32 mayBeMissing = 0;
    QStringList mayBeMissingIn;

    // Whether an item lost data, or may have: else every item of `losses` is whole.
    bool DataLost() const
    {
        return noTrace > 0 || mayBeMissing > 0
            || std::any_of(losses.cbegin(), losses.cend(), [](const ItemLoss& l) { return LostData(l.kind); });
    }
};
