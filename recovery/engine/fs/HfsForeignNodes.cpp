/*
 * Gathers the HFS B-tree nodes that another file system's deep scan comes across and passes them
 * to the HFS scanner, which builds their trees. Open comes first, then Probe for the sectors of
 * the walk, which fills the catalog and extents lists and notes volume headers and journal ranges.
 * FinishWalk orders the extents nodes and searches the journal, and HandOver settles the geometry
 * and moves the lists to MacFileSys. Until that move the nodes belong to this object. Sectors
 * given to Probe and held in journal ranges count from the volume's start, while node reads use
 * sectors of the source.
 */
#include "recovery/engine/fs/HfsForeignNodes.h"

#include "common/SectorRead.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/hfs/HfsBlockVote.h"
#include "recovery/engine/fs/hfs/HfsExtentsOrder.h"
#include "recovery/engine/fs/hfs/MacFileSys.h"

#include <algorithm>
#include <vector>

namespace {

// Blocks are taken as 8 sectors while the walk runs; the vote decides later.
constexpr quint32 kWalkBlockSectors = 8;
constexpr quint32 kJournalWindowBytes = 1024 * 1024;

} // namespace

HfsForeignNodes::~HfsForeignNodes()
{
    Clear();
}

// Lists that were handed over are null by now, so only nodes still owned here are freed. The stop
// flag belongs to the caller and is merely forgotten.
void HfsForeignNodes::Clear()
{
    FreeNodeList(m_pRunHead, m_pRunTail);
    FreeNodeList(m_pExtentsHead, m_pExtentsTail);
    FreeNodeList(m_pJournalExtentsHead, m_pJournalExtentsTail);
    m_llExtentsHeaderSector = 0;
    m_journal = HfsJournalRegion();
    m_Headers = HfsVolumeHeadersSeen();
    m_bWalkFinished = false;
    if (m_fd >= 0)
        CloseDevice(m_fd);
    m_fd = -1;
    m_pProbe.reset();
    m_pStop = nullptr;
    m_Votes.fill(0);
    m_dwBlockSectors = kWalkBlockSectors;
}

// When the source cannot be opened no probe is made, and without one Probe and FinishWalk do
// nothing, so a walk may go on calling them.
bool HfsForeignNodes::Open(const QString& sourcePath, quint32 sectorSize, quint64 volumeStart,
                           quint64 volumeSectors, quint64 scan, std::atomic<quint8>* stop)
{
    Clear();
    m_strSource = sourcePath;
    m_llScan = scan;
    m_pStop = stop;
    m_dwSectorSize = sectorSize ? sectorSize : 512;
    m_llVolumeStart = volumeStart;
    m_llVolumeSectors = volumeSectors;
    m_fd = OpenDevice(sourcePath);
    if (m_fd < 0)
        return false;
    m_pProbe = std::make_unique<HfsNodeProbe>(MakeProbe());
    return true;
}

// The probe's reader captures this object, so a probe must not outlive it. The block count rests
// on the provisional 8 sectors: 8,000,000 sectors give 1,000,000 blocks.
HfsNodeProbe HfsForeignNodes::MakeProbe() const
{
    return HfsNodeProbe(m_dwSectorSize, m_llVolumeSectors / kWalkBlockSectors,
                        [this](quint64 first, quint16 bytes, quint8* out) { return ReadNode(first, bytes, out); });
}

// A short read counts as a failure, so a caller never takes a partly filled buffer for a node.
bool HfsForeignNodes::ReadNode(quint64 first, quint32 bytes, quint8* out) const
{
    return m_fd >= 0 && ReadDiskForUnicode(m_fd, qint64(first), out, bytes, m_dwSectorSize) == qint64(bytes);
}

bool HfsForeignNodes::Probe(quint64 v, const quint8* sector)
{
    if (!m_pProbe)
        return false;
    // Headers and journal ranges are noted before the early return below, so a sector that cannot
    // end a node still counts for them.
    m_Headers.Note(m_llVolumeStart + v, sector, m_dwSectorSize);
    m_journal.Note(v, sector, m_dwSectorSize, m_llVolumeSectors);
    // Sectors in a known journal range are left to JournalPass, which keeps their extents nodes
    // apart from those of the volume itself. The check on the sector already in memory spares the
    // full probe for the rest.
    if (m_journal.Contains(v) || !HfsNodeProbe::MayEndNode(sector, m_dwSectorSize))
        return false;
    const HfsNodeLists lists{m_pRunHead, m_pRunTail, m_pExtentsHead, m_pExtentsTail, &m_llExtentsHeaderSector};
    return m_pProbe->Probe(m_llVolumeStart + v, m_llVolumeStart, lists);
}

const HfsVolumeHeaderSeen* HfsForeignNodes::HeaderOfFoundNodes() const
{
    return m_Headers.HoldingCatalogRun(m_pRunHead, m_dwSectorSize, m_llVolumeStart,
                                       m_llVolumeStart + m_llVolumeSectors);
}

// Runs once per Open, however often it is called: a second journal pass would add the same nodes
// again. The volume's own extents nodes are sorted and chained before the journal's are appended,
// so the journal's copies stay behind them and take no part in the chaining.
void HfsForeignNodes::FinishWalk()
{
    if (m_bWalkFinished || !m_pProbe)
        return;
    m_bWalkFinished = true;
    SortExtentsNodeList(m_pExtentsHead, m_pExtentsTail);
    // Without the header node the tree's place is unknown: backward-link order stays.
    if (m_llExtentsHeaderSector)
        ChainExtentsNodeList(m_pExtentsHead, m_pExtentsTail, m_llExtentsHeaderSector);
    if (!m_journal.ranges.empty() && !Stopped())
        JournalPass();
    if (!m_pJournalExtentsHead)
        return;
    SortExtentsNodeList(m_pJournalExtentsHead, m_pJournalExtentsTail);
    AppendToList(m_pExtentsHead, m_pExtentsTail, m_pJournalExtentsHead);
    m_pExtentsTail = m_pJournalExtentsTail;
    // The nodes now hang in the main list; leaving these pointers set would make Clear free them
    // twice.
    m_pJournalExtentsHead = m_pJournalExtentsTail = nullptr;
}

// Probes the journal's sectors, read in large pieces through the node reader's
// descriptor; an unreadable piece is passed over.
void HfsForeignNodes::JournalPass()
{
    HfsNodeProbe probe = MakeProbe();
    // Catalog nodes from the journal join the main list directly, while extents nodes go to a list
    // of their own. No header sector is passed, so a header node in the journal cannot replace the
    // place found by the walk.
    const HfsNodeLists lists{m_pRunHead, m_pRunTail, m_pJournalExtentsHead, m_pJournalExtentsTail};
    const quint32 windowSectors = std::max<quint32>(1, kJournalWindowBytes / m_dwSectorSize);
    std::vector<quint8> window(size_t(windowSectors) * m_dwSectorSize);
    for (const HfsJournalRegion::Range& range : m_journal.ranges)
        for (quint64 p = range.start; p <= range.end && !Stopped(); p += windowSectors) {
            // The range's end is inclusive, hence the + 1. With 512-byte sectors a window is 2048
            // sectors, so a range from 100 to 5099 is read as 2048, 2048 and 904.
            const quint32 count = quint32(std::min<quint64>(windowSectors, range.end - p + 1));
            const quint32 bytes = count * m_dwSectorSize;
            if (!ReadNode(m_llVolumeStart + p, bytes, window.data()))
                continue;
            for (quint32 t = 0; t < count && !Stopped(); ++t) {
                const quint8* sector = window.data() + size_t(t) * m_dwSectorSize;
                if (HfsNodeProbe::MayEndNode(sector, m_dwSectorSize))
                    probe.Probe(m_llVolumeStart + p + t, m_llVolumeStart, lists);
            }
        }
}

// Replaces the provisional 8 sectors per block with the vote's result. It reads the catalog list,
// so HandOver calls it after FinishWalk, when the journal's nodes are in, and before the list is
// given away.
quint32 HfsForeignNodes::VoteBlockSectors()
{
    HfsBlockVote vote(m_dwSectorSize, m_pStop);
    m_dwBlockSectors = vote.Run(m_pRunHead, [this](quint64 first, quint16 bytes, quint8* out) {
        return ReadNode(first, bytes, out);
    });
    m_Votes = vote.Votes();
    return m_dwBlockSectors;
}

void HfsForeignNodes::HandOverToHfsScanner(ResultStore* store, int kind)
{
    MacFileSys* mac = App().m_pMacFileSys;
    if (mac && HasCatalogNodes())
        HandOver(*mac, store, kind);
}

void HfsForeignNodes::HandOver(MacFileSys& mac, ResultStore* store, int kind)
{
    FinishWalk();
    if (!m_pRunHead)
        return;
    // The header says where the HFS volume starts inside the host and how
    // large its blocks are; without one the host's start and the vote stand.
    quint64 start = m_llVolumeStart;
    quint64 sectors = m_llVolumeSectors;
    const HfsVolumeHeaderSeen* header = HeaderOfFoundNodes();
    if (header) {
        start = header->start;
        // The header's size is cut to what remains of the host: with a host of 50,000 sectors at
        // 1000 and an HFS start at 3000, at most 48,000 are left. A block size of 4096 over
        // 512-byte sectors then makes 8 sectors per block.
        sectors = std::min(header->sectors, m_llVolumeStart + m_llVolumeSectors - start);
        m_dwBlockSectors = header->blockSize / m_dwSectorSize;
    } else {
        VoteBlockSectors();
    }
    const quint32 blockSectors = m_dwBlockSectors;
    ResultStore* previous = mac.ResultStoreSet();
    // Init comes before the fields are set, so that it cannot undo them.
    mac.Init();
    mac.SetSectorSize(m_dwSectorSize);
    mac.m_dwSectorsPerBlock = blockSectors;
    mac.m_VolumeHeader.blockSize = blockSectors * m_dwSectorSize;
    mac.m_llVolumeSectors = sectors;
    mac.m_llVolumeStart = start;
    mac.m_bHfsVolume = 0;
    mac.m_strDevicePath = m_strSource;
    // Names the host volume and its scan, not the HFS volume inside it, so the start here differs
    // from m_llVolumeStart when a header gave another one.
    mac.m_NodeHost = {m_strSource, m_dwSectorSize, m_llVolumeStart, m_llVolumeSectors, m_llScan};
    mac.m_wCatalogNodeSize = static_cast<quint16>(m_pRunHead->dwNodeSize);
    mac.m_llExtentsHeaderSector = m_llExtentsHeaderSector;
    // From here the HFS scanner owns the nodes and frees them with its scan data.
    mac.m_pFoundRunHead = m_pRunHead;
    mac.m_pFoundRunTail = m_pRunTail;
    // Clearing the pointers completes the move; otherwise both this object and the HFS scanner
    // would free the same nodes.
    m_pRunHead = m_pRunTail = nullptr;
    if (m_pExtentsHead) {
        mac.m_wExtentsNodeSize = static_cast<quint16>(m_pExtentsHead->dwSectorCount * m_dwSectorSize);
        mac.m_pExtentsNodeHead = m_pExtentsHead;
        mac.m_pExtentsNodeTail = m_pExtentsTail;
        m_pExtentsHead = m_pExtentsTail = nullptr;
    }
    mac.SetResultStore(store);
    mac.QueueFoundNodes();
    // The queued runs hold source sectors, as in the HFS scanner's own deep
    // scan, whichever way this scan was started; it stops on this scan's flag.
    ScanRequest handed = mac.Request();
    handed.deep = true;
    handed.stop = m_pStop;
    // The HFS scanner's own request is put aside while the trees are built and restored
    // afterwards, as is its result store, so that neither this scan's stop flag nor its store
    // stays behind in it.
    const ScanRequest own = mac.SwapRequest(handed);
    mac.BuildHfsTrees(kind);
    mac.SwapRequest(own);
    mac.SetResultStore(previous);
}
