#include "recovery/engine/fs/hfs/MacFileSys.h"

#include "common/ByteOrder.h"
#include "common/SectorRead.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/hfs/HfsCatalogRecords.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QByteArray>

#include <limits>

namespace {

constexpr quint16 kLeafNode = 0xFF01;      // kind -1 (leaf), height 1
constexpr int kDescriptorBytes = 14;
constexpr int kMaxTreeDepth = 16;           // far above any real extents tree
constexpr int kMaxNodeVisits = 4096;        // bounds a walk over looping links

// One B-tree node read from disk, with every field read checked against it.
class Node
{
public:
    explicit Node(const QByteArray& bytes)
        : m_p(reinterpret_cast<const unsigned char*>(bytes.constData())), m_size(bytes.size())
    {
    }

    quint32 ForwardLink() const { return ReadBE32(m_p); }
    quint16 KindAndHeight() const { return ReadBE16(m_p + 8); }
    // The record count, cut to what the offset table can hold.
    int RecordCount() const
    {
        const int n = ReadBE16(m_p + 10);
        const int room = (m_size - kDescriptorBytes) / 2 - 1;
        return n < room ? n : (room > 0 ? room : 0);
    }
    // The offset of record i; for i == RecordCount() the free-space offset.
    int RecordOffset(int i) const { return ReadBE16(m_p + m_size - 2 - 2 * i); }
    bool Fits(int offset, int bytes) const { return offset >= 0 && offset + bytes <= m_size; }
    quint8 Byte(int offset) const { return Fits(offset, 1) ? m_p[offset] : 0; }
    quint16 Word(int offset) const { return Fits(offset, 2) ? ReadBE16(m_p + offset) : 0; }
    quint32 Dword(int offset) const { return Fits(offset, 4) ? ReadBE32(m_p + offset) : 0; }

private:
    const unsigned char* m_p;
    int m_size;
};

// Appends the extents of one leaf record; true when an empty extent ended the file.
bool TakePlusExtents(const Node& node, int at, ExtentList* found)
{
    for (int j = 0; j < 8 && node.Fits(at + 8 * j, 8); ++j) {
        const quint32 start = node.Dword(at + 8 * j);
        const quint32 count = node.Dword(at + 8 * j + 4);
        if (start == 0 && count == 0)
            return true;
        found->Append(start, count);
    }
    return false;
}

bool TakeHfsExtents(const Node& node, int at, ExtentList* found)
{
    for (int j = 0; j < 3 && node.Fits(at + 4 * j, 4); ++j) {
        const quint16 start = node.Word(at + 4 * j);
        const quint16 count = node.Word(at + 4 * j + 2);
        if (start == 0 && count == 0)
            return true;
        found->Append(start, count);
    }
    return false;
}

// The file ID and fork type of an HFS Plus extent key.
struct PlusKey {
    quint32 fileId;
    quint8 forkType;
};

PlusKey ReadPlusKey(const Node& node, int o, quint8 previousFork)
{
    const quint32 id = node.Fits(o + 4, 4) ? node.Dword(o + 4) : 0;
    const quint8 fork = node.Fits(o + 2, 1) ? node.Byte(o + 2) : previousFork;
    return {id, fork};
}

} // namespace

quint32 MacFileSys::NodesInExtent(const ExtentListNode* extent, bool catalog) const
{
    const quint16 nodeSize = catalog ? m_wCatalogNodeSize : m_wExtentsNodeSize;
    if (nodeSize == 0)
        return 0;
    quint64 unit = m_bHfsVolume ? m_Mdb.drAlBlkSiz : m_VolumeHeader.blockSize;
    if (catalog && Request().deep)
        unit = m_dwSectorSize;   // the node-run list then holds sector runs
    const quint64 nodes = unit * extent->count / quint64(nodeSize);
    return nodes > 0xFFFFFFFFu ? 0xFFFFFFFFu : quint32(nodes);
}

quint32 MacFileSys::ExtentIndexOfNode(quint32 node, quint32* offsetInExtent) const
{
    quint32 i = 0;
    for (const ExtentListNode* e = m_pExtentsFileExtents.pHead; e; e = e->pNext, ++i) {
        const quint32 k = NodesInExtent(e, false);
        if (k == 0 || node < k) {
            *offsetInExtent = node;
            return i;
        }
        node -= k;
    }
    *offsetInExtent = 0;
    return i;
}

quint64 MacFileSys::NodeSector(quint32 node, bool* found) const
{
    quint32 offset = 0;
    const quint32 index = ExtentIndexOfNode(node, &offset);
    const ExtentListNode* e = m_pExtentsFileExtents.pHead;
    for (quint32 i = 0; e && i < index; ++i)
        e = e->pNext;
    *found = e != nullptr;
    if (!e)
        return 0;
    const quint64 nodeSectors = m_wExtentsNodeSize / m_dwSectorSize;
    return BlockToSector(e->start) + quint64(offset) * nodeSectors;
}

quint64 MacFileSys::VolumeToDiskSector(quint64 volumeSector) const
{
    return volumeSector + m_llVolumeStart;
}

bool MacFileSys::ReadNode(quint64 sector, QByteArray* node) const
{
    if (Request().Stopped() || sector == 0 || sector >= m_llVolumeStart + m_llVolumeSectors)
        return false;
    *node = QByteArray(m_wExtentsNodeSize, '\0');
    return ReadDiskForUnicode(m_strDevicePath, qint64(sector), node->data(), quint32(m_wExtentsNodeSize), 0,
                              m_dwSectorSize) > 0;
}

bool MacFileSys::SearchExtentsTree(quint32 fileId, quint8 forkType, quint64 nodeSector, ExtentList* found)
{
    if (m_wExtentsNodeSize < kDescriptorBytes + 4)
        return false;
    ExtentList mine;
    int visits = 0;
    const quint64 start = nodeSector ? nodeSector : m_llExtentsRootSector;
    const bool result = SearchExtentsNode(fileId, forkType, start, &mine, 0, &visits);
    found->AppendList(mine);
    return result;
}

bool MacFileSys::SearchExtentsNode(quint32 f, quint8 t, quint64 sector, ExtentList* found, int depth,
                                   int* visits)
{
    if (depth > kMaxTreeDepth || ++*visits > kMaxNodeVisits)
        return false;
    QByteArray bytes;
    if (!ReadNode(sector, &bytes))
        return false;
    const Node node(bytes);
    const int records = node.RecordCount();
    if (records == 0)
        return false;

    if (node.KindAndHeight() == kLeafNode) {
        quint8 fork = 0;
        for (int i = 0; i < records; ++i) {
            const int o = node.RecordOffset(i);
            const PlusKey key = ReadPlusKey(node, o, fork);
            if (key.fileId == f) {
                fork = key.forkType;
                if (fork == t && TakePlusExtents(node, o + 12, found))
                    return true;
            } else if (!found->IsEmpty()) {
                return true;   // the file's records are over
            }
        }
        return false;
    }

    for (int i = 0; i < records; ++i) {
        const int o = node.RecordOffset(i);
        const int next = node.RecordOffset(i + 1);
        const quint32 m = node.Fits(o + 4, 4) ? node.Dword(o + 4) : 0;
        const quint32 mNext = node.Fits(o + 4, 4) && node.Fits(next + 4, 4) ? node.Dword(next + 4) : 0;
        if (i == 0 && f < m)
            return false;
        bool descend = false;
        if (m == f)
            descend = node.Fits(o + 12, 4) && node.Byte(o + 2) == t;
        else if (m < f)
            descend = !(mNext != 0 && mNext < f);
        if (!descend || !node.Fits(o + 12, 4))
            continue;
        bool inExtent = false;
        const quint64 child = NodeSector(node.Dword(o + 12), &inExtent);
        if (inExtent && SearchExtentsNode(f, t, child, found, depth + 1, visits))
            return true;
    }
    return false;
}

ExtentList MacFileSys::CollectOverflowExtents(quint32 f, quint8 t)
{
    ExtentList list;
    if (m_wExtentsNodeSize < kDescriptorBytes + 4 || m_pExtentsFileExtents.IsEmpty())
        return list;
    quint32 offset = 0;
    const quint32 rootExtent = ExtentIndexOfNode(m_ExtentsTree.dwRootNode, &offset);
    if (rootExtent >= m_pExtentsFileExtents.Count() || (rootExtent > 0 && Request().Stopped()))
        return list;
    bool inExtent = false;
    quint64 sector = NodeSector(m_ExtentsTree.dwRootNode, &inExtent);

    QByteArray bytes;
    for (int visits = 0; visits < kMaxNodeVisits; ++visits) {
        if (Request().Stopped() || !ReadNode(sector, &bytes))
            return ExtentList();
        const Node node(bytes);
        const int records = node.RecordCount();
        const quint16 kind = node.KindAndHeight();
        if (kind == kLeafNode)
            break;
        if (kind > 8)
            return ExtentList();
        // An index node: follow the record whose key covers the file.
        auto childOf = [&node](int j) { return node.Dword(node.RecordOffset(j) + 8); };
        bool chosen = false;
        for (int j = 0; j < records && !chosen; ++j) {
            const int o = node.RecordOffset(j);
            if (!node.Fits(o + 8, 4))
                continue;
            const quint32 m = node.Dword(o + 2);
            quint32 child = 0;
            if (m == f && node.Byte(o + 1) == t)
                child = childOf(j);
            else if (m > f && j == 0)
                return ExtentList();
            else if (m > f)
                child = childOf(j - 1);
            else
                continue;
            sector = NodeSector(child, &chosen);
        }
        if (!chosen && records > 0)
            sector = NodeSector(childOf(records - 1), &chosen);
        if (!chosen)
            return ExtentList();
    }

    // The leaf reached, then its successors while they hold the file.
    bool first = true;
    for (int visits = 0; visits < kMaxNodeVisits; ++visits) {
        const Node node(bytes);
        if (node.KindAndHeight() != kLeafNode)
            return list;
        const int records = node.RecordCount();
        for (int j = 0; j < records; ++j) {
            const int o = node.RecordOffset(j);
            const quint32 id = node.Fits(o + 2, 4) ? node.Dword(o + 2) : 0;
            if (id == f && node.Byte(o + 1) == t) {
                if (TakeHfsExtents(node, o + 8, &list))
                    return list;
            } else if (id != f && (!first || !list.IsEmpty())) {
                return list;
            }
        }
        first = false;
        const quint32 link = node.ForwardLink();
        bool inExtentNext = false;
        if (link == 0)
            return list;
        const quint64 next = NodeSector(link, &inExtentNext);
        if (!inExtentNext || !ReadNode(next, &bytes))
            return list;
    }
    return list;
}

bool MacFileSys::FindExtentsInNodeList(quint32 f, quint8 t, ExtentList* found)
{
    if (m_wExtentsNodeSize < kDescriptorBytes + 4)
        return false;
    ExtentList mine;
    bool result = false;
    QByteArray bytes;
    for (const ExtentsNodeInfo* info = m_pExtentsNodeHead; info; info = info->pNext) {
        const quint64 s = info->llFirstSector;
        if (Request().Stopped() || s == 0 || s >= m_llVolumeStart + m_llVolumeSectors)
            break;
        if (!ReadNode(s, &bytes))
            continue;
        const Node node(bytes);
        if (node.KindAndHeight() != kLeafNode)
            break;
        quint8 fork = 0;
        const int records = node.RecordCount();
        for (int i = 0; i < records && !result; ++i) {
            const int o = node.RecordOffset(i);
            const PlusKey key = ReadPlusKey(node, o, fork);
            fork = key.forkType;
            if (key.fileId == f && key.forkType == t)
                result = TakePlusExtents(node, o + 12, &mine);
        }
        if (result)
            break;
    }
    found->AppendList(mine);
    return result;
}

ExtentList MacFileSys::ForkExtents(const tagNTDIR& e, bool resource)
{
    ExtentList list;
    const GlobalApp& app = App();
    const quint64 size = resource ? e.llResourceForkSize : e.llSize;
    const quint64 blockBytes = quint64(m_dwSectorsPerBlock) * m_dwSectorSize;
    const int slotCount = m_bHfsVolume ? 3 : kEntryExtentSlots;
    quint64 covered = 0;
    for (int k = 0; k < slotCount && covered < size; ++k) {
        const quint32 start = EntryExtentStart(e, resource, k);
        const quint32 count = EntryExtentCount(e, resource, k);
        // A plain HFS volume numbers its blocks from 0; HFS Plus block 0 holds no file.
        if (count == 0 || (start == 0 && !m_bHfsVolume))
            break;
        list.Append(start, count);
        covered += quint64(count) * blockBytes;
    }
    const int mode = app.bListMode;
    const bool listed = mode == 1 || mode == 2 || (mode == 3 && (e.bFlags2 & 0x04));
    if (covered < size && listed && !list.IsEmpty()) {
        const quint8 fork = resource ? 0xFF : 0;
        const quint32 owner = EntryForkOwner(e);
        if (m_bHfsVolume) {
            ExtentList more = CollectOverflowExtents(owner, fork);
            list.AppendList(more);
        } else if (app.bDeepScan) {
            FindExtentsInNodeList(owner, fork, &list);
        } else {
            SearchExtentsTree(owner, fork, 0, &list);
        }
    }
    return list;
}

// The fork's extents up to the volume's end; one that starts past it ends the
// fork there (a damaged extent: what follows is not known). The whole volume,
// also where a cut source ends before it: the saver tells a fork it holds
// nothing of from one it holds in part.
bool MacFileSys::ForkByteRuns(const tagNTDIR& e, bool resource, ByteRuns* runs)
{
    if ((resource ? e.llResourceForkSize : e.llSize) == 0)
        return true;
    ExtentList extents = ForkExtents(e, resource);
    const quint64 ss = m_dwSectorSize;
    const quint64 end = VolumeEndSector();
    const std::size_t before = runs->size();
    for (const ExtentListNode* x = extents.pHead; x; x = x->pNext) {
        const quint64 first = BlockToSector(x->start);
        if (first >= end)
            break;
        AddByteRun(runs, first * ss, quint64(x->count) * m_dwSectorsPerBlock * ss, end * ss);
    }
    extents.Free();
    return runs->size() > before;
}

quint64 MacFileSys::VolumeEndSector() const
{
    const quint64 range = m_llVolumeSectors ? m_llVolumeStart + m_llVolumeSectors : 0;
    const quint64 blocks = m_bHfsVolume ? m_Mdb.drNmAlBlks : m_VolumeHeader.totalBlocks;
    const quint64 declared = blocks && m_dwSectorsPerBlock ? BlockToSector(blocks) : 0;
    const quint64 end = std::max(range, declared);
    return end ? end : std::numeric_limits<quint64>::max() / std::max<quint64>(m_dwSectorSize, 1);
}
