#pragma once
#include "repair/engine/CatalogRecordStore.h"
#include "repair/engine/ExtentsRebuild.h"
#include "repair/engine/RebuildGlobals.h"
#include "repair/engine/RepairCounts.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <map>
#include <vector>

// Makes the forks the rebuilt catalog keeps agree with the volume. A fork keeps
// its extents, then those of the overflow records that continue it, up to the
// first that runs past the volume's last block; of an extent that meets blocks
// a kept fork already holds only those blocks go, the rest of the fork stays
// (a fork that goes on in overflow records ends there instead, since its
// records are keyed by the file blocks before them). Its block count and
// logical size follow what it kept.
// Of forks that claim the same blocks, the one that agrees with its record and
// the old allocation file and shows no sign of having moved takes them first:
// a fork in its place ends its logical size where its last block's data ends
// (or at zeros, which say nothing); a fork moved off its own run leaves that
// run allocated with no fork on it, its data fitting there, and lands across
// another fork's edge. An allocation file that leaves the volume's own files
// free is no witness that a block is free. Between alike forks the newest goes
// first (records of nodes in use before the others), so a deleted file's fork
// yields to the file its blocks were given to. The allocation file then marks
// every block of every kept fork used.
class ForkAllocation
{
public:
    // `special`: the extents of the volume's own files, held before any fork.
    ForkAllocation(quint32 blockSize, quint32 totalBlocks, const ExtentInfoList& special);

    // Cuts the file records' forks (in the store) and chooses the overflow
    // records that stay, of `extents` (which must outlive this object).
    // `oldAllocation`: the volume's allocation file; empty when unread.
    // `readBlock`: one allocation block of the volume, empty when unread.
    using BlockReader = std::function<QByteArray(quint32 block)>;
    void Run(CatalogRecordStore* store, const std::vector<_ExtentAttributeInfo>& extents,
             const QByteArray& oldAllocation = QByteArray(), const BlockReader& readBlock = {});

    // Whether an overflow record of a user file stays, and its bytes when it does.
    bool Keep(const _ExtentAttributeInfo& record, QByteArray* bytes) const;

    // The old allocation file with every held block marked; empty when the old
    // one does not cover the volume's blocks.
    QByteArray AllocationFile(const QByteArray& oldFile) const;
    // The volume's blocks an allocation file leaves free.
    quint32 FreeBlocks(const QByteArray& file) const;

    quint32 forksCut() const { return quint32(m_Cuts.size()); }
    // Each fork cut, emptied or truncated, in the order they were cut.
    const QList<ForkCut>& cuts() const { return m_Cuts; }
    quint32 extentRecordsCut() const { return m_dwExtentRecordsCut; }
    // Extents whose impossible block count was taken from their fork's total.
    quint32 countsTaken() const { return m_dwCountsTaken; }

private:
    struct Cursor;
    struct Overflow {
        const _ExtentAttributeInfo* record;
        QByteArray bytes;   // as read, or with a block count mended
    };
    using BlockRun = std::pair<quint64, quint64>;   // start block, count
    struct ForkRef;

    bool Held(quint64 block) const;
    void Hold(quint64 start, quint64 count);
    bool Take(uchar* descriptor, Cursor* c);
    void CutFork(quint32 fileId, quint8 forkType, uchar* fork);
    bool CutOwnExtents(uchar* fork);
    void CutWithOverflow(quint32 fileId, quint8 forkType, uchar* fork);
    bool Agrees(quint32 fileId, quint8 forkType, const uchar* fork) const;
    bool MarkedInOld(quint64 start, quint64 count) const;
    bool MendCounts(quint32 fileId, quint8 forkType, uchar* fork);
    quint64 NextKey(quint32 fileId, quint8 forkType, quint64 after, quint64 total) const;
    std::vector<BlockRun> RunsOf(quint32 fileId, quint8 forkType, const uchar* fork) const;
    void MarkMoved(std::vector<ForkRef>* forks) const;
    quint8 EndDoubt(const ForkRef& f, size_t run = 0, qint64 by = 0) const;

    quint32 m_dwBlockSize;
    quint32 m_dwTotalBlocks;
    std::vector<quint8> m_Held;   // a bit per block, the allocation file's order
    // The user files' overflow records by key (file ID, fork, start block): the one its node lists, else the first.
    std::map<std::tuple<quint32, quint8, quint32>, Overflow> m_ByKey;
    std::map<const _ExtentAttributeInfo*, QByteArray> m_Kept;
    QList<ForkCut> m_Cuts;
    quint32 m_dwExtentRecordsCut = 0;
    quint32 m_dwCountsTaken = 0;
    QByteArray m_Old;   // the volume's allocation file as it was
    bool m_bFreeMarksHold = true;   // it marks the volume's own files: a block it leaves free is free
    ExtentInfoList m_Special;
    BlockReader m_Read;
};
