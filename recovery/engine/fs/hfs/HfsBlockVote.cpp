#include "recovery/engine/fs/hfs/HfsBlockVote.h"

#include "common/HfsCatalogNode.h"

#include <QtEndian>

#include <algorithm>
#include <vector>

namespace {

constexpr quint16 kFileRecord = 2;
constexpr int kDataForkSize = 88;
constexpr int kDataForkBlocks = 100;
constexpr int kDataForkExtents = 104;
constexpr int kExtentsPerFork = 8;

} // namespace

// One file record votes for the block that its data fork's blocks cover with
// less than one block to spare. Any power of two from one sector may be the
// block. Only a fork of two blocks or more fits exactly one of them: a
// one-block fork fits every block from its size up, so it votes as a fork
// that fits none, for the last vote cast, and tells the smallest block the
// volume may have. A fork of all eight extents may go on in the overflow
// file: its own block count, which counts those as well, stands for them.
void HfsBlockVote::VoteFileRecord(const unsigned char* record, qint32* lastVote)
{
    const quint64 logical = qFromBigEndian<quint64>(record + kDataForkSize);
    const quint32 forkBlocks = qFromBigEndian<quint32>(record + kDataForkBlocks);
    const quint32 firstBlock = qFromBigEndian<quint32>(record + kDataForkExtents);
    if (logical != 0 && firstBlock != 0)
        m_ForkStarts.push_back(firstBlock);
    quint64 total = 0;
    int end = -1;
    for (int k = 0; k < kExtentsPerFork; ++k) {
        const unsigned char* extent = record + kDataForkExtents + 8 * k;
        const quint32 start = qFromBigEndian<quint32>(extent);
        const quint32 count = qFromBigEndian<quint32>(extent + 4);
        total += count;
        if (start == 0 || count == 0) {
            end = k;
            break;
        }
        if (logical != 0)
            m_ForkExtents.emplace_back(start, count);
    }
    if (end < 0 && forkBlocks >= total) {
        total = forkBlocks;
        end = kExtentsPerFork;
    }
    // Only forks whose end is known vote.
    if (end < 1)
        return;
    if (total == 1)
        NoteOneBlockFork(logical);
    for (int i = 0; total > 1 && i < int(m_Votes.size()); ++i) {
        const qint64 blockBytes = qint64(1) << i;
        const qint64 spare = qint64(total) * blockBytes * m_dwSectorSize - qint64(logical);
        if (spare >= 0 && spare < blockBytes * m_dwSectorSize) {
            *lastVote = i;
            ++m_Votes[size_t(i)];
            return;
        }
    }
    if (*lastVote >= 0)
        ++m_Votes[size_t(*lastVote)];
}

// The block holds a one-block fork's bytes: at least the smallest power of
// two sectors that does (none past the largest block, from a damaged size).
void HfsBlockVote::NoteOneBlockFork(quint64 logical)
{
    for (int i = 0; i < int(m_Votes.size()); ++i) {
        if ((quint64(1) << i) * m_dwSectorSize >= logical) {
            m_MinBlock = std::max(m_MinBlock, i);
            return;
        }
    }
}

quint32 HfsBlockVote::Run(const CatalogNodeRun* runs, const HfsNodeProbe::NodeReadFn& read)
{
    m_Votes.fill(0);
    m_MinBlock = 0;
    m_ForkStarts.clear();
    m_ForkExtents.clear();
    qint32 lastVote = -1;
    std::vector<quint8> node;
    for (const CatalogNodeRun* run = runs; run && !Stopped(); run = run->pNext) {
        const quint32 size = run->dwNodeSize;
        const quint32 nodeSectors = size / m_dwSectorSize;
        if (nodeSectors == 0)
            continue;
        node.assign(size, 0);
        for (quint32 s = 0; s + nodeSectors <= run->dwSectorCount && !Stopped(); s += nodeSectors) {
            if (!read(run->llFirstSector + s, quint16(size), node.data()))
                continue;
            const CatalogLeafNode leaf(node.data(), size, false);
            if (!leaf.IsLeaf())
                continue;
            for (quint16 i = 0; i < leaf.RecordCount(); ++i) {
                CatalogRecord rec;
                const CatalogLeafNode::Status status = leaf.Read(i, &rec);
                if (status == CatalogLeafNode::kEndNode)
                    break;
                if (status == CatalogLeafNode::kRecord && rec.type == kFileRecord)
                    VoteFileRecord(rec.data, &lastVote);
            }
        }
    }
    // Ties keep the smaller block; no vote at all gives the smallest block
    // that holds every one-block fork (one sector when there is none).
    size_t winner = 0;
    for (size_t i = 1; i < m_Votes.size(); ++i)
        if (m_Votes[i] > m_Votes[winner])
            winner = i;
    if (m_Votes[winner] == 0)
        winner = size_t(m_MinBlock);
    return 1u << winner;
}

