#pragma once
#include "recovery/engine/fs/hfs/HfsNodeProbe.h"
#include "recovery/engine/fs/hfs/HfsScanRecords.h"

#include <QtGlobal>

#include <array>
#include <atomic>
#include <utility>
#include <vector>

// The allocation block of an HFS Plus volume whose header is gone, told by
// the file records of its catalog leaf nodes: each record votes for the block
// that its data fork's blocks cover with less than one block to spare.
class HfsBlockVote
{
public:
    // A raised `stop` ends the count early; null never does.
    HfsBlockVote(quint32 sectorSize, const std::atomic<quint8>* stop) : m_dwSectorSize(sectorSize), m_pStop(stop) {}

    // Reads every node of the runs and counts the votes; returns the winner in
    // sectors (ties keep the smaller block; with no vote at all, the smallest
    // block that holds each one-block fork, or one sector).
    quint32 Run(const CatalogNodeRun* runs, const HfsNodeProbe::NodeReadFn& read);
    // Index i counts the file records that fit blocks of 2^i sectors.
    const std::array<quint32, 9>& Votes() const { return m_Votes; }
    // The first blocks of the data forks met, which place the volume by the
    // signatures their files begin with.
    const std::vector<quint32>& ForkStarts() const { return m_ForkStarts; }
    // Every extent of those forks: first block, block count.
    const std::vector<std::pair<quint32, quint32>>& ForkExtents() const { return m_ForkExtents; }

private:
    void VoteFileRecord(const unsigned char* record, qint32* lastVote);
    void NoteOneBlockFork(quint64 logical);
    bool Stopped() const { return m_pStop && m_pStop->load(); }

    quint32 m_dwSectorSize;
    const std::atomic<quint8>* m_pStop;
    std::array<quint32, 9> m_Votes{};
    int m_MinBlock = 0;   // index into m_Votes
    std::vector<quint32> m_ForkStarts;
    std::vector<std::pair<quint32, quint32>> m_ForkExtents;
};
