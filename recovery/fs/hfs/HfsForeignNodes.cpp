/*
 * Gathers runs of HFS+ B-tree nodes from sectors a caller offers one by one, works out the
 * allocation block size from the file records in them, and passes everything to a MacFileSys that
 * builds the trees. Open must succeed before Probe can find anything; Probe fills the run and
 * extents lists, and HandOver votes on the block size and then gives both lists away. Whatever has
 * not been handed over is freed by Clear.
 */
#include "recovery/fs/hfs/HfsForeignNodes.h"

#include "common/SectorRead.h"
#include "recovery/app/GlobalApp.h"
#include "recovery/fs/hfs/HfsCatalogNode.h"
#include "recovery/fs/hfs/MacFileSys.h"

#include <QtEndian>

#include <vector>

namespace {

// Blocks are taken as 8 sectors while the walk runs; the vote decides later.
constexpr quint32 kWalkBlockSectors = 8;
constexpr quint16 kFileRecord = 2;
constexpr int kDataForkSize = 88;
constexpr int kDataForkExtents = 104;
constexpr int kExtentsPerFork = 8;
constexpr quint32 kVoteBlockSectors[] = {8, 16, 32, 64};

int Log2(quint32 v)
{
    int i = 0;
    while (v > 1) {
        v >>= 1;
        ++i;
    }
    return i;
}

} // namespace

HfsForeignNodes::~HfsForeignNodes()
{
    Clear();
}

void HfsForeignNodes::Clear()
{
    FreeNodeList(m_pRunHead, m_pRunTail);
    FreeNodeList(m_pExtentsHead, m_pExtentsTail);
    if (m_fd >= 0)
        CloseDevice(m_fd);
    // Open and the destructor both come through Clear, so the descriptor is marked closed to keep
    // a second call from closing it again.
    m_fd = -1;
    m_pProbe.reset();
    m_Votes.fill(0);
    m_dwBlockSectors = kWalkBlockSectors;
}

bool HfsForeignNodes::Open(const QString& sourcePath, quint32 sectorSize, quint64 volumeStart,
                           quint64 volumeSectors)
{
    Clear();
    m_strSource = sourcePath;
    m_dwSectorSize = sectorSize ? sectorSize : 512;
    m_llVolumeStart = volumeStart;
    m_llVolumeSectors = volumeSectors;
    m_fd = OpenDevice(sourcePath);
    if (m_fd < 0)
        return false;
    // The callback holds this object's address, so the object must stay where it is for as long as
    // the probe exists.
    m_pProbe = std::make_unique<HfsNodeProbe>(
        m_dwSectorSize, volumeSectors / kWalkBlockSectors,
        [this](quint64 first, quint16 bytes, quint8* out) { return ReadNode(first, bytes, out); });
    return true;
}

bool HfsForeignNodes::ReadNode(quint64 first, quint32 bytes, quint8* out) const
{
    return m_fd >= 0 && ReadDiskForUnicode(m_fd, qint64(first), out, bytes, m_dwSectorSize) == qint64(bytes);
}

// Here v counts from the start of the volume, while the probe is given the sector's place on the
// source.
bool HfsForeignNodes::Probe(quint64 v, const quint8* sector)
{
    if (!m_pProbe || !HfsNodeProbe::MayEndNode(sector, m_dwSectorSize))
        return false;
    const HfsNodeLists lists{m_pRunHead, m_pRunTail, m_pExtentsHead, m_pExtentsTail};
    return m_pProbe->Probe(m_llVolumeStart + v, m_llVolumeStart, lists);
}

// One file record votes for the smallest block that its data fork's blocks
// cover with less than one block to spare.
void HfsForeignNodes::VoteFileRecord(const unsigned char* record, qint32* lastVote)
{
    const quint64 logical = qFromBigEndian<quint64>(record + kDataForkSize);
    quint64 total = 0;
    int end = -1;
    for (int k = 0; k < kExtentsPerFork; ++k) {
        const unsigned char* extent = record + kDataForkExtents + 8 * k;
        const quint32 start = qFromBigEndian<quint32>(extent);
        const quint32 count = qFromBigEndian<quint32>(extent + 4);
        total += count;
        // The first empty extent ends the fork. A fork that fills all eight may go on in the
        // extents tree, so its block total is unknown and end stays -1.
        if (start == 0 || count == 0) {
            end = k;
            break;
        }
    }
    // Only forks of one to seven extents, whose end is known, vote.
    if (end < 1)
        return;
    for (const quint32 b : kVoteBlockSectors) {
        const qint64 blockBytes = qint64(b) * m_dwSectorSize;
        // With 512-byte sectors, a 10000-byte fork of 2 blocks does not fit 8-sector blocks (8192
        // bytes), but 16-sector blocks give 16384 and leave 6384 spare, less than one block of
        // 8192. The vote then goes to index 4.
        const qint64 spare = qint64(total) * blockBytes - qint64(logical);
        if (spare >= 0 && spare < blockBytes) {
            *lastVote = Log2(b);
            ++m_Votes[size_t(*lastVote)];
            return;
        }
    }
    // A record that fits no size repeats the last vote that did fit. Before the first fit lastVote
    // is -1 and the record counts for nothing.
    if (*lastVote >= 0)
        ++m_Votes[size_t(*lastVote)];
}

quint32 HfsForeignNodes::VoteBlockSectors()
{
    GlobalApp& app = App();
    m_Votes.fill(0);
    qint32 lastVote = -1;
    std::vector<quint8> node;
    for (const CatalogNodeRun* run = m_pRunHead; run && !app.bStopFlag; run = run->pNext) {
        const quint32 size = run->dwNodeSize;
        const quint32 nodeSectors = size / m_dwSectorSize;
        if (nodeSectors == 0)
            continue;
        node.assign(size, 0);
        // Nodes lie back to back in a run: 64 sectors of 512 bytes with 8192-byte nodes give four
        // nodes, and a remainder too short for a node is left out.
        for (quint32 s = 0; s + nodeSectors <= run->dwSectorCount && !app.bStopFlag; s += nodeSectors) {
            if (!ReadNode(run->llFirstSector + s, size, node.data()))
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
    // Ties keep the smaller block; no vote at all gives one sector.
    size_t winner = 0;
    for (size_t i = 1; i < m_Votes.size(); ++i)
        if (m_Votes[i] > m_Votes[winner])
            winner = i;
    // The index is the power of two, so index 4 gives 16 sectors.
    m_dwBlockSectors = 1u << winner;
    return m_dwBlockSectors;
}

void HfsForeignNodes::HandOver(MacFileSys& mac, ResultStore* store, int kind)
{
    // Without catalog runs there is nothing to build from; extents nodes then stay in this object
    // until Clear.
    if (!m_pRunHead)
        return;
    // The vote walks this object's own run list, so it has to come before that list is given away.
    const quint32 blockSectors = VoteBlockSectors();
    ResultStore* previous = mac.ResultStoreSet();
    mac.Init();
    mac.SetSectorSize(m_dwSectorSize);
    mac.m_dwSectorsPerBlock = blockSectors;
    mac.m_VolumeHeader.blockSize = blockSectors * m_dwSectorSize;
    mac.m_llVolumeSectors = m_llVolumeSectors;
    mac.m_llVolumeStart = m_llVolumeStart;
    mac.m_bHfsVolume = 0;
    mac.m_strDevicePath = m_strSource;
    mac.m_wCatalogNodeSize = static_cast<quint16>(m_pRunHead->dwNodeSize);
    // From here the HFS scanner owns the nodes and frees them with its scan data.
    mac.m_pFoundRunHead = m_pRunHead;
    mac.m_pFoundRunTail = m_pRunTail;
    // Both pointers are dropped at once, as Clear would otherwise free nodes that now belong to
    // the scanner. The extents list below is treated the same way.
    m_pRunHead = m_pRunTail = nullptr;
    if (m_pExtentsHead) {
        mac.m_wExtentsNodeSize = static_cast<quint16>(m_pExtentsHead->dwSectorCount * m_dwSectorSize);
        mac.m_pExtentsNodeHead = m_pExtentsHead;
        mac.m_pExtentsNodeTail = m_pExtentsTail;
        m_pExtentsHead = m_pExtentsTail = nullptr;
        mac.SortExtentsNodes(mac.m_pExtentsNodeHead, false);
    }
    mac.SetResultStore(store);
    mac.QueueFoundNodes();
    // The queued runs hold source sectors, as in the HFS scanner's own deep
    // scan, whichever way this scan was started.
    GlobalApp& app = App();
    const quint8 deep = app.bDeepScan;
    app.bDeepScan = 1;
    mac.BuildHfsTrees(kind);
    app.bDeepScan = deep;
    mac.SetResultStore(previous);
}
