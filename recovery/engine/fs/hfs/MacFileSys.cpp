#include "recovery/engine/fs/hfs/MacFileSys.h"

#include "common/FileSystemCodes.h"
#include "common/SectorRead.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/FileSysScanner.h"
#include "recovery/engine/fs/hfs/HfsBlockVote.h"
#include "recovery/engine/fs/hfs/HfsStartVote.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <algorithm>
#include <cstring>
#include <iterator>

MacFileSys::MacFileSys(QObject* parent)
    : FileSysScanner(parent)
{
    Init();
}

MacFileSys::~MacFileSys()
{
    FreeScanData();
}

void MacFileSys::Init()
{
    // Lists a caller forgot to free would otherwise leak here.
    FreeScanData();
    m_dwNtfsRecordCount = 0;
    m_wCatalogNodeSize = m_wExtentsNodeSize = 0;
    m_llVolumeStart = m_llVolumeSectors = 0;
    m_llBlockOffset = 0;
    m_HeadersSeen = HfsVolumeHeadersSeen();
    m_JournalSeen = HfsJournalAnchorsSeen();
    m_SignatureSectors.clear();
    m_bStartUnknown = false;
    m_llExtentsHeaderSector = m_llCatalogHeaderSector = m_llExtentsRootSector = 0;
    m_NodeHost = ForeignNodeSource();
    m_ExtentsTree = BTreeInfo();
    m_CatalogTree = BTreeInfo();
    m_dwExtentsFileExtentCount = 0;
    m_wNtfsClusterSectors = 0;
    m_byFatClusterSectors = m_byFatDateMode = 0;
    m_bHfsFoldersMade = 0;
    m_dwNextForeignId = kFirstForeignId;
    m_bNtfsFoldersMade = m_bFatFoldersMade = 0;
    // Sizes and dates of the last scan's files would make this scan's files
    // look like old copies of them.
    App().m_hashMacOffsets.clear();
    App().m_hashMacC.clear();
    std::memset(&m_VolumeHeader, 0, sizeof m_VolumeHeader);
    std::memset(&m_Mdb, 0, sizeof m_Mdb);
}

void MacFileSys::SetSource()
{
    GlobalApp& app = App();
    app.bLostHfsFolders = 0;
    app.m_pLostItem = nullptr;
    m_wExtentsNodeSize = 0;
    app.qwFoundSize = 0;
    app.dwFileCount = 0;
    app.dwScanCountB = 0;

    const ScanRequest& r = Request();
    m_bImageSource = r.image ? 1 : 0;
    m_dwSectorSize = r.sectorSize;
    m_llVolumeStart = r.startSector;
    m_llVolumeSectors = r.endSector > r.startSector ? r.endSector - r.startSector : 0;
    m_llHfsBaseSector = r.hfsStart;
    m_strDevicePath = r.path;
    m_bHfsVolume = r.fileSystem == kDriveHfs ? 1 : 0;
    app.strDevicePath = m_strDevicePath;
    app.strSourcePath = m_strDevicePath;
}

bool MacFileSys::PlaceEntry(tagNTDIR* record)
{
    if (record->dwParentId <= 1 || record->dwParentId == 5)
        record->dwParentId = 2;
    return true;
}

void MacFileSys::FreeScanData()
{
    FreeNodeList(m_pFreeRunHead, m_pFreeRunTail);
    m_pCatalogRuns.Free();
    m_pExtentsFileExtents.Free();
    FreeNodeList(m_pFoundRunHead, m_pFoundRunTail);
    FreeNodeList(m_pExtentsNodeHead, m_pExtentsNodeTail);
    FreeNodeList(m_pJournalExtentsHead, m_pJournalExtentsTail);
    FreeNodeList(m_pPlaceQueueHead, m_pPlaceQueueTail);
    // The tree builder frees the folder records; these are left by a scan
    // that ended before it.
    FreeFolderRecords();
    FreeCarvedData();
    FreeForeignData();
    FreeNodeList(m_pCopyPairHead, m_pCopyPairTail);
    m_GatheredFileIds.clear();
    m_FolderItems.clear();
    m_GatheredFolderIds.clear();
    m_PlacedFolderIds.clear();
    m_MissingParentIds.clear();
}

void MacFileSys::QueueFoundNodes()
{
    for (const CatalogNodeRun* run = m_pFoundRunHead; run; run = run->pNext)
        m_pCatalogRuns.Append(run->llFirstSector, run->dwSectorCount);
}

void MacFileSys::StartScan()
{
    if (OpenVolume()) {
        // A stop while gathering lets the trees show what was gathered, and
        // is no reason to go on as a deep scan.
        if (!BuildResultTrees() || App().dwFileCount != 0)
            return;
    }
    SwitchToDeepScan(m_pResultsLink);
}

void MacFileSys::Initialize(const ScanRequest& request)
{
    TakeRequest(request);
    SetSource();
}

void MacFileSys::DeepScan()
{
    const bool volume = OpenVolume();
    if (!volume && Request().Stopped())
        return;
    SetPhase(tr("Phase 1 of 4"), 6);
    if (volume)
        FindFreeRuns();
    else
        TakeWholeRange();
    SetPhase(tr("Phase 2 of 4"), 1);
    m_pCatalogRuns.Free();
    ScanSectors();
    if (m_pFoundRunHead) {
        if (!volume)
            TakeGeometryFromNodes();
        QueueFoundNodes();
        BuildResultTrees();
    } else {
        // What the pass found besides catalog nodes is shown even when no catalog node was.
        BuildFoundTrees();
    }
}

// No volume header to go by (zeroed, overwritten, or no HFS volume at all):
// the request's whole range is searched with every sector taken as free.
void MacFileSys::TakeWholeRange()
{
    // The pass finds HFS Plus nodes only, whatever the record said.
    m_bHfsVolume = 0;
    m_pExtentsFileExtents.Free();
    m_dwExtentsFileExtentCount = 0;
    m_dwSectorsPerBlock = 0;
    std::memset(&m_VolumeHeader, 0, sizeof m_VolumeHeader);
    auto* run = new FreeSectorRun();
    run->llFirstSector = m_llVolumeStart;
    run->llEndSector = m_llVolumeStart + m_llVolumeSectors;
    AppendToList(m_pFreeRunHead, m_pFreeRunTail, run);
}

// Without a header at the range's start, a copy of one that the pass met
// and whose catalog holds the nodes found (the copy at a volume's end, when
// the volume lies further in) tells where its blocks count from and their
// size; else the found file records tell the block, counted from the start.
void MacFileSys::TakeGeometryFromNodes()
{
    m_bStartUnknown = false;
    const HfsVolumeHeaderSeen* header = m_HeadersSeen.HoldingCatalogRun(
        m_pFoundRunHead, m_dwSectorSize, m_llVolumeStart, m_llVolumeStart + m_llVolumeSectors);
    if (header) {
        m_llBlockOffset = header->start - m_llVolumeStart;
        m_dwSectorsPerBlock = header->blockSize / m_dwSectorSize;
    } else {
        const int fd = OpenDevice(m_strDevicePath);
        HfsBlockVote vote(m_dwSectorSize, Request().stop);
        m_dwSectorsPerBlock = vote.Run(m_pFoundRunHead, [this, fd](quint64 first, quint16 bytes, quint8* out) {
            return fd >= 0 && ReadDiskForUnicode(fd, qint64(first), out, bytes, m_dwSectorSize) == qint64(bytes);
        });
        CloseDevice(fd);
        // Blocks count from the range's start unless the journal or the
        // files' signatures tell another; a range no map placed may hold
        // the volume further in, so there nothing vouches for its start.
        quint64 start = 0;
        if (m_JournalSeen.VolumeStart(m_dwSectorSize, m_dwSectorsPerBlock, m_llVolumeStart,
                                      m_llVolumeStart + m_llVolumeSectors, &start)
            || HfsStartFromSignatures(vote.ForkStarts(), m_SignatureSectors, m_dwSectorsPerBlock, m_llVolumeStart,
                                      FirstFoundNodeSector(),
                                      [this, &vote](quint64 at) { return StartFitsNodes(at, vote.ForkExtents()); },
                                      &start))
            m_llBlockOffset = start - m_llVolumeStart;
        else
            m_bStartUnknown = m_llVolumeStart == 0 && Request().partitionType == 0;
    }
    m_VolumeHeader.blockSize = m_dwSectorsPerBlock * m_dwSectorSize;
    m_wCatalogNodeSize = static_cast<quint16>(m_pFoundRunHead->dwNodeSize);
    if (m_pExtentsNodeHead)
        m_wExtentsNodeSize = static_cast<quint16>(m_pExtentsNodeHead->dwSectorCount * m_dwSectorSize);
}

// The volume starts no later than its first catalog node found.
quint64 MacFileSys::FirstFoundNodeSector() const
{
    quint64 first = m_llVolumeStart + m_llVolumeSectors;
    for (const CatalogNodeRun* run = m_pFoundRunHead; run; run = run->pNext)
        first = std::min(first, run->llFirstSector);
    return first;
}

// A start fits the trees' nodes found when each node begins on a node or a
// block from it (the trees' files start on blocks) and no file's extent
// counted from it covers a node.
bool MacFileSys::StartFitsNodes(quint64 at, const std::vector<std::pair<quint32, quint32>>& extents) const
{
    std::vector<std::pair<quint64, quint64>> nodes;   // sectors [first, end)
    for (const CatalogNodeRun* run = m_pFoundRunHead; run; run = run->pNext) {
        const quint32 nodeSectors = std::max<quint32>(1, run->dwNodeSize / m_dwSectorSize);
        if (run->llFirstSector < at || (run->llFirstSector - at) % std::min(nodeSectors, m_dwSectorsPerBlock))
            return false;
        nodes.emplace_back(run->llFirstSector, run->llFirstSector + run->dwSectorCount);
    }
    for (const ExtentsNodeInfo* node = m_pExtentsNodeHead; node; node = node->pNext)
        nodes.emplace_back(node->llFirstSector, node->llFirstSector + node->dwSectorCount);
    std::sort(nodes.begin(), nodes.end());
    for (const auto& [block, count] : extents) {
        const quint64 first = at + quint64(block) * m_dwSectorsPerBlock;
        const quint64 end = first + quint64(count) * m_dwSectorsPerBlock;
        // The first node that ends past the extent's start, if it begins before its end.
        auto n = std::upper_bound(nodes.begin(), nodes.end(), std::make_pair(first, ~quint64(0)));
        if (n != nodes.begin() && std::prev(n)->second > first)
            return false;
        if (n != nodes.end() && n->first < end)
            return false;
    }
    return true;
}

bool MacFileSys::BuildResultTrees()
{
    GlobalApp& app = App();
    app.dwFileCount = 0;
    app.dwScanCountB = 0;
    app.dwScanCountC = 0;
    app.qwFoundSize = 0;
    const bool deep = Request().deep;
    if (deep)
        SetPhase(tr("Phase 3 of 4"), 5);
    else
        SetPhase(tr("Phase 1 of 2"), 1);
    const bool gathered = GatherCatalogEntries(1);
    ResetFolderItems();
    SetPhase(deep ? tr("Phase 4 of 4") : tr("Phase 2 of 2"), 2);
    BuildHfsFolders(1);
    BuildLostFolders(1);
    MarkPartlyReadFolders();
    BuildFoundTrees();
    ClearIdSets();
    return gathered;
}

void MacFileSys::BuildFoundTrees()
{
    if (!Request().Stopped())
        BuildFatFolders();
    if (!Request().Stopped())
        BuildNtfsFolders();
    if (!Request().Stopped())
        BuildRawData();
}
