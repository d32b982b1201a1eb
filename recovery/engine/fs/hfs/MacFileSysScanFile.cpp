#include "recovery/engine/fs/hfs/MacFileSys.h"

#include "recovery/engine/fs/scanfile/ScanFileFormat.h"

#include <algorithm>
#include <limits>

namespace {

#pragma pack(push, 1)
// One record of either 12-byte table: an extent in blocks, or a sector run.
struct StoredExtent {
    quint32 dwStart;
    quint32 dwCount;
    quint32 pNextSlot;   // stored pointer slot, always 0
};
#pragma pack(pop)
static_assert(sizeof(StoredExtent) == 12, "stored extent");

constexpr quint64 kLow32 = std::numeric_limits<quint32>::max();
// Blocks of nodes handed over by another scan: 8 sectors until voted.
constexpr quint32 kWalkBlockSectors = 8;

template <class T>
quint32 CountList(const T* head)
{
    quint32 n = 0;
    for (; head; head = head->pNext)
        ++n;
    return n;
}

void WriteExtents(ScanFile::Writer& out, const ExtentList& list)
{
    for (const ExtentListNode* e = list.pHead; e; e = e->pNext)
        out.WriteRecord(StoredExtent{quint32(e->start), e->count, 0});
}

bool ReadExtents(ScanFile::Reader& in, quint32 count, ExtentList* list)
{
    list->Free();
    if (!in.Holds(count, sizeof(StoredExtent)))
        return false;
    for (quint32 i = 0; i < count; ++i) {
        StoredExtent e;
        if (!in.Read(&e, sizeof e))
            return false;
        list->Append(e.dwStart, e.dwCount);
    }
    return true;
}

void TreeFields(ScanFile::Header* h, int off, const BTreeInfo& t)
{
    h->Set32(off, t.dwRootNode);
    h->Set32(off + 4, t.dwFirstLeaf);
    h->Set32(off + 8, t.dwLastLeaf);
    h->Set32(off + 12, t.dwBackLink);
    h->Set32(off + 16, t.dwTotalNodes);
}

} // namespace

bool MacFileSys::FillFoundNodeHeader(ScanFile::Header* h) const
{
    // Runs are stored with 32-bit first sectors: a run beyond them cannot be saved.
    for (const CatalogNodeRun* r = m_pFoundRunHead; r; r = r->pNext)
        if (r->llFirstSector > kLow32)
            return false;
    for (const ExtentsNodeInfo* r = m_pExtentsNodeHead; r; r = r->pNext)
        if (r->llFirstSector > kLow32)
            return false;
    h->Set16(198, quint16(m_dwSectorsPerBlock));
    h->Set16(254, m_wCatalogNodeSize);
    h->Set32(268, CountList(m_pFoundRunHead));
    h->Set32(272, CountList(m_pExtentsNodeHead));
    return true;
}

bool MacFileSys::FillHandedOverNodeHeader(ScanFile::Header* h) const
{
    if (!FillFoundNodeHeader(h))
        return false;
    h->Set64(ScanFile::kFoundVolumeStartOffset, m_llVolumeStart);
    h->Set64(ScanFile::kFoundVolumeSectorsOffset, m_llVolumeSectors);
    return true;
}

void MacFileSys::RestoreFromScanFile(const ScanFile::Header& header)
{
    RestoreVolumeState(header.b, ScanFile::kHeaderBytes);
    // An offset past the range would place every block outside it.
    const quint64 field = header.U64(ScanFile::kHfsBlockOffsetOffset);
    const quint64 offset = field & ~ScanFile::kHfsStartUnknownBit;
    m_llBlockOffset = offset < m_llVolumeSectors ? offset : 0;
    m_bStartUnknown = (field & ScanFile::kHfsStartUnknownBit) != 0;
}

bool MacFileSys::FillScanFileHeader(ScanFile::Header* h) const
{
    if (!FillFoundNodeHeader(h))
        return false;
    const bool foundRuns = m_pFoundRunHead != nullptr;
    for (const ExtentListNode* e = m_pCatalogRuns.pHead; foundRuns && e; e = e->pNext)
        if (e->start > kLow32)
            return false;

    h->Set32(20, quint32(m_NtfsRecords.size()));
    h->Set32(80, m_dwExtentsFileExtentCount);
    h->Set8(87, m_byFatClusterSectors);
    h->Set8(88, m_byFatDateMode);
    h->Set8(91, m_bImageSource ? 1 : 0);
    h->Set64(110, m_llExtentsRootSector);
    h->Set64(142, m_llVolumeStart);
    h->Set64(150, m_llVolumeSectors - m_llVolumeStart);
    h->Set64(158, m_llVolumeSectors);
    h->Set64(ScanFile::kHfsBlockOffsetOffset, m_llBlockOffset | (m_bStartUnknown ? ScanFile::kHfsStartUnknownBit : 0));
    h->Set16(192, m_wNtfsClusterSectors);
    TreeFields(h, 200, m_ExtentsTree);
    h->Set32(220, quint32(m_llExtentsHeaderSector));
    TreeFields(h, 224, m_CatalogTree);
    h->Set32(244, quint32(m_llCatalogHeaderSector));
    h->Set32(ScanFile::kExtentsSectorHighOffset, quint32(m_llExtentsHeaderSector >> 32));
    h->Set32(ScanFile::kCatalogSectorHighOffset, quint32(m_llCatalogHeaderSector >> 32));
    h->Set16(248, m_wExtentsNodeSize);
    h->Set16(250, m_ExtentsTree.wMaxKeyLength);
    h->Set16(252, m_ExtentsTree.wRecordCount);
    h->Set16(256, m_CatalogTree.wMaxKeyLength);
    h->Set16(258, m_CatalogTree.wRecordCount);
    h->Set32(260, m_pExtentsFileExtents.Count());
    h->Set32(264, foundRuns ? m_pCatalogRuns.Count() : 0);
    std::memcpy(h->b + 1572, &m_VolumeHeader, sizeof m_VolumeHeader);
    std::memcpy(h->b + 2084, &m_Mdb, sizeof m_Mdb);
    return true;
}

void MacFileSys::WriteScanFileTables(ScanFile::Writer& out) const
{
    WriteExtents(out, m_pExtentsFileExtents);
    if (m_pFoundRunHead)
        WriteExtents(out, m_pCatalogRuns);
    WriteFoundNodeLists(out);
    if (!m_NtfsRecords.empty())
        out.Write(m_NtfsRecords.data(), qint64(m_NtfsRecords.size() * sizeof(NtfsRecordInfo)));
}

void MacFileSys::WriteFoundNodeLists(ScanFile::Writer& out) const
{
    for (const CatalogNodeRun* r = m_pFoundRunHead; r; r = r->pNext) {
        StoredCatalogNodeRun s = *r;
        s.dwFirstSector = quint32(r->llFirstSector);
        s.pNextSlot = 0;
        out.WriteRecord(s);
    }
    for (const ExtentsNodeInfo* r = m_pExtentsNodeHead; r; r = r->pNext) {
        StoredExtentsNodeInfo s = *r;
        s.dwFirstSector = quint32(r->llFirstSector);
        s.pNextSlot = 0;
        out.WriteRecord(s);
    }
}

bool MacFileSys::ReadScanFileTables(ScanFile::Reader& in, const ScanFile::Header& h)
{
    m_llExtentsHeaderSector |= quint64(h.U32(ScanFile::kExtentsSectorHighOffset)) << 32;
    m_llCatalogHeaderSector |= quint64(h.U32(ScanFile::kCatalogSectorHighOffset)) << 32;
    if (!ReadExtents(in, h.U32(260), &m_pExtentsFileExtents) || !ReadExtents(in, h.U32(264), &m_pCatalogRuns)
        || !ReadFoundNodeLists(in, h))
        return false;

    m_NtfsRecords.clear();
    const quint32 finds = h.U32(20);
    if (!in.Holds(finds, sizeof(NtfsRecordInfo)))
        return false;
    m_NtfsRecords.resize(finds);
    return in.Read(m_NtfsRecords.data(), qint64(finds) * qint64(sizeof(NtfsRecordInfo)));
}

bool MacFileSys::ReadFoundNodeLists(ScanFile::Reader& in, const ScanFile::Header& h)
{
    FreeNodeList(m_pFoundRunHead, m_pFoundRunTail);
    const quint32 runs = h.U32(268);
    if (!in.Holds(runs, sizeof(StoredCatalogNodeRun)))
        return false;
    for (quint32 i = 0; i < runs; ++i) {
        auto* r = new CatalogNodeRun();
        if (!in.Read(static_cast<StoredCatalogNodeRun*>(r), sizeof(StoredCatalogNodeRun))) {
            delete r;
            return false;
        }
        r->pNextSlot = 0;
        r->llFirstSector = r->dwFirstSector;
        AppendToList(m_pFoundRunHead, m_pFoundRunTail, r);
    }

    FreeNodeList(m_pExtentsNodeHead, m_pExtentsNodeTail);
    const quint32 nodes = h.U32(272);
    if (!in.Holds(nodes, sizeof(StoredExtentsNodeInfo)))
        return false;
    for (quint32 i = 0; i < nodes; ++i) {
        auto* r = new ExtentsNodeInfo();
        if (!in.Read(static_cast<StoredExtentsNodeInfo*>(r), sizeof(StoredExtentsNodeInfo))) {
            delete r;
            return false;
        }
        r->pNextSlot = 0;
        r->llFirstSector = r->dwFirstSector;
        AppendToList(m_pExtentsNodeHead, m_pExtentsNodeTail, r);
    }
    return true;
}

bool MacFileSys::HoldsNodesHandedOverFrom(const ForeignNodeSource& from) const
{
    // The HFS volume may lie anywhere inside its host: the host and its scan
    // tell these lists from those of an earlier scan, of this volume or another.
    return !m_bHfsVolume && m_pFoundRunHead && !from.path.isEmpty() && m_NodeHost.path == from.path
        && m_NodeHost.sectorSize == from.sectorSize && m_NodeHost.volumeStart == from.volumeStart
        && m_NodeHost.volumeSectors == from.volumeSectors && m_NodeHost.scan == from.scan;
}

bool MacFileSys::ReadHandedOverNodes(ScanFile::Reader& in, const ScanFile::Header& h, const ForeignNodeSource& from)
{
    Init();
    return ReadFoundNodeLists(in, h) && ConfigureFoundNodes(from, h);
}

// The settings of the hand-over, without building the trees again: the
// loaded file holds the entries they gave.
bool MacFileSys::ConfigureFoundNodes(const ForeignNodeSource& from, const ScanFile::Header& h)
{
    // Older files place the HFS volume at the host; a stored place must lie
    // inside the host, and the volume ends with it at the latest.
    quint64 start = from.volumeStart;
    quint64 sectors = from.volumeSectors;
    const quint64 storedSectors = h.U64(ScanFile::kFoundVolumeSectorsOffset);
    if (storedSectors) {
        start = h.U64(ScanFile::kFoundVolumeStartOffset);
        if (start < from.volumeStart || start - from.volumeStart >= from.volumeSectors)
            return false;
        sectors = std::min(storedSectors, from.volumeSectors - (start - from.volumeStart));
    }
    SetSectorSize(from.sectorSize);
    // The block as stored (a volume header met can give more than a vote); a
    // value no block size can have is taken as the walk's start value.
    const quint32 blockSectors = h.U16(198);
    m_dwSectorsPerBlock = blockSectors && !(blockSectors & (blockSectors - 1)) ? blockSectors : kWalkBlockSectors;
    m_VolumeHeader.blockSize = m_dwSectorsPerBlock * m_dwSectorSize;
    m_llVolumeSectors = sectors;
    m_llVolumeStart = start;
    m_bHfsVolume = 0;
    m_strDevicePath = from.path;
    m_NodeHost = from;
    m_wCatalogNodeSize = h.U16(254) ? h.U16(254) : quint16(m_pFoundRunHead ? m_pFoundRunHead->dwNodeSize : 0);
    if (m_pExtentsNodeHead) {
        const quint64 bytes = quint64(m_pExtentsNodeHead->dwSectorCount) * m_dwSectorSize;
        m_wExtentsNodeSize = bytes <= 0xFFFF ? quint16(bytes) : 0;
    }
    m_pCatalogRuns.Free();
    QueueFoundNodes();
    return true;
}
