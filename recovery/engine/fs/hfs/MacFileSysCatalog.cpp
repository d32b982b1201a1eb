#include "recovery/engine/fs/hfs/MacFileSys.h"

#include "common/ByteOrder.h"
#include "common/FileSystemCodes.h"
#include "common/HfsCatalogNode.h"
#include "common/SectorRead.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/ExtensionPredicates.h"
#include "recovery/engine/results/FileCategory.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QMutexLocker>

#include <algorithm>
#include <cstring>

namespace {

constexpr quint32 kHfsFolderOfForeignScan = 0x00FFFFF1;
constexpr quint32 kLostFolderId = 0x7FFFFFFF;
constexpr quint32 kInodeFolderId = 18;
constexpr quint32 kStatusEvery = 8192;
constexpr quint32 kMaxEntryNameUnits = 255;
constexpr int kLongNameUnits = 250;
// Nodes are read in batches of about this many bytes.
constexpr quint32 kBatchBytes = 1 << 20;
constexpr quint32 kMinBatchNodes = 8;

template <typename T>
T ByValue(T value)
{
    return value;
}

bool SameCodes(const unsigned char* p, const char* codes)
{
    return std::memcmp(p, codes, 8) == 0;
}

// The name the tests and lookups use: up to the first zero unit, at most 255 units.
QString WorkingName(const QString& name)
{
    qsizetype n = name.indexOf(QChar(0));
    if (n < 0)
        n = name.size();
    return name.left(qMin<qsizetype>(n, kMaxEntryNameUnits));
}

} // namespace

struct MacFileSys::GatherState {
    int kind = 1;
    int fd = -1;
    bool deep = false;
    bool filter = false;
    quint32 statusCount = 0;
    // The volume's own catalog, read in node order: the leaves read and lost.
    HfsLostLeaves* leaves = nullptr;
};

bool MacFileSys::KindFilterApplies() const
{
    return Request().kinds.Filters();
}

bool MacFileSys::IsTypeCodeSeen(quint32 code) const
{
    return App().m_listTypeCodes.contains(code);
}

bool MacFileSys::IsFileIdGathered(quint32 id) const
{
    return id == 0 || m_GatheredFileIds.contains(id);
}

bool MacFileSys::IsFolderIdGathered(quint32 id) const
{
    return id == 0 || m_GatheredFolderIds.contains(id);
}

quint32 MacFileSys::RunNodeCount(const ExtentListNode* run) const
{
    if (m_wCatalogNodeSize == 0)
        return 0;
    const quint64 unit = Request().deep ? m_dwSectorSize
                         : m_bHfsVolume  ? m_Mdb.drAlBlkSiz
                                         : m_VolumeHeader.blockSize;
    return quint32(qMin<quint64>(quint64(run->count) * unit / quint64(m_wCatalogNodeSize), 0xFFFFFFFFu));
}

// The first byte of node k of a run, as a byte position on the source.
quint64 MacFileSys::NodeRunByte(const ExtentListNode* run, quint32 node) const
{
    const quint64 first = Request().deep ? run->start : BlockToSector(run->start);
    return first * m_dwSectorSize + quint64(node) * quint64(m_wCatalogNodeSize);
}

bool MacFileSys::GatherCatalogEntries(int kind)
{
    GlobalApp& app = App();
    emit ProcessInfo(tr("Gathering files and folders information..."));
    app.dwTreeValueC = 0;
    m_dwFolderCount = 0;
    app.m_hashMacA.clear();
    app.m_hashMacB.clear();
    app.m_mapMac.clear();

    GatherState g;
    g.kind = kind;
    g.deep = Request().deep;
    g.filter = !g.deep && KindFilterApplies();
    g.fd = OpenDevice(m_strDevicePath);

    quint64 total = 0;
    for (const ExtentListNode* run = m_pCatalogRuns.pHead; run && run->start; run = run->pNext)
        total += RunNodeCount(run);
    emit SetMaxProgress(static_cast<unsigned long>(total));

    m_LostLeaves.Clear();
    m_OversizedParents.clear();
    if (kind == 1 && !g.deep)
        g.leaves = &m_LostLeaves;
    const quint32 nodeSize = m_wCatalogNodeSize;
    const quint32 batchNodes = nodeSize ? qMax(kMinBatchNodes, kBatchBytes / nodeSize) : 0;
    QByteArray buffer;
    const unsigned char* nodes = nullptr;
    quint64 handled = 0;
    quint64 runFirstNode = 0;
    for (const ExtentListNode* run = m_pCatalogRuns.pHead; run && run->start && !Request().Stopped();
         run = run->pNext) {
        const quint32 n = RunNodeCount(run);
        for (quint32 k = 0; k < n && !Request().Stopped(); k += batchNodes) {
            emit SetProgress(static_cast<unsigned long>(handled));
            const quint32 count = qMin(batchNodes, n - k);
            const qint64 whole = ReadCatalogNodes(g.fd, run, k, count, &buffer, &nodes);
            // Nothing at all: the run goes on past the end of the source, and
            // a damaged extent may claim billions of nodes there.
            if (whole == 0)
                break;
            // A batch that fails is read again a node at a time: only the
            // unreadable nodes are lost.
            for (quint32 i = 0; i < count && !Request().Stopped(); ++i) {
                const quint64 number = runFirstNode + k + i;
                if (whole > 0) {
                    if (i < whole)
                        GatherNode(&g, nodes + quint64(i) * nodeSize, number);
                } else if (count > 1 && ReadCatalogNodes(g.fd, run, k + i, 1, &buffer, &nodes) > 0) {
                    GatherNode(&g, nodes, number);
                } else if (g.leaves) {
                    g.leaves->AddUnreadable(quint32(number));
                }
            }
            handled += count;
        }
        runFirstNode += n;
    }

    if (!app.m_pEntryList)
        Store()->NewRootEntry(HostRootId(kind));
    app.dwTreeValueC = 0;
    const bool stopped = Request().Stopped();
    Request().ClearStop();
    UpdateEntries(kind);
    if (g.fd > 0)
        CloseDevice(g.fd);
    return !stopped;
}

// Whole nodes from node `first` of the run: their count, 0 when the source
// ends before them, -1 when the read failed.
qint64 MacFileSys::ReadCatalogNodes(int fd, const ExtentListNode* run, quint32 first, quint32 count,
                                    QByteArray* buffer, const unsigned char** nodes) const
{
    if (fd < 0)
        return -1;
    // Read whole sectors around the nodes: a node need not start on one.
    const quint64 at = NodeRunByte(run, first);
    const quint32 skip = quint32(at % m_dwSectorSize);
    const quint64 want = skip + quint64(count) * m_wCatalogNodeSize;
    const quint64 bytes = (want + m_dwSectorSize - 1) / m_dwSectorSize * m_dwSectorSize;
    buffer->resize(qsizetype(bytes));
    const qint64 got = ReadDiskForUnicode(fd, qint64(at / m_dwSectorSize), buffer->data(), quint32(bytes),
                                          m_dwSectorSize);
    *nodes = reinterpret_cast<const unsigned char*>(buffer->constData()) + skip;
    if (got <= 0)
        return got < 0 ? -1 : 0;
    // A short read near the end of the source gives the whole nodes it holds.
    return quint64(got) > skip ? qint64(qMin<quint64>(count, (quint64(got) - skip) / m_wCatalogNodeSize)) : 0;
}

void MacFileSys::GatherNode(GatherState* g, const unsigned char* node, quint64 number)
{
    const CatalogLeafNode leaf(node, quint32(m_wCatalogNodeSize), m_bHfsVolume != 0);
    if (!leaf.IsLeaf() || Request().Stopped())
        return;
    const quint16 records = leaf.RecordCount();
    quint32 firstParent = 0, lastParent = 0;
    bool keyed = false;
    for (quint16 i = 0; i < records && !Request().Stopped(); ++i) {
        CatalogRecord rec;
        const CatalogLeafNode::Status status = leaf.Read(i, &rec);
        if (status == CatalogLeafNode::kEndNode)
            break;
        if (status == CatalogLeafNode::kRecord || status == CatalogLeafNode::kThread) {
            firstParent = keyed ? firstParent : rec.parentId;
            lastParent = rec.parentId;
            keyed = true;
        }
        if (status == CatalogLeafNode::kRecord) {
            if (rec.type == 1)
                GatherFolder(g, rec, ReadBE32(rec.data + (m_bHfsVolume ? 6 : 8)));
            else
                GatherFile(g, rec);
        }
    }
    if (g->leaves && keyed && number <= 0xFFFFFFFFu)
        g->leaves->AddLeaf(quint32(number), node, firstParent, lastParent);
}

void MacFileSys::MarkPartlyReadFolders()
{
    const auto ranges = m_LostLeaves.LostParentRanges();
    m_LostLeaves.Clear();
    const QSet<quint32> oversized = std::move(m_OversizedParents);
    m_OversizedParents.clear();
    if (ranges.empty() && oversized.isEmpty())
        return;
    const auto lost = [&ranges, &oversized](quint32 id) {
        return oversized.contains(id)
               || std::any_of(ranges.begin(), ranges.end(), [id](const auto& r) { return id >= r.first && id <= r.second; });
    };
    const tagNTDIR* root = App().m_pEntryList;
    if (!root)
        return;
    std::vector<quint32> ids;
    {
        QMutexLocker lock(&ResultLock());
        for (const tagNTDIR* e = root->pNext; e; e = e->pNext)
            if (IsFolder(*e) && e->dwId != root->dwId && lost(e->dwId))
                ids.push_back(e->dwId);
    }
    if (lost(root->dwId))
        ResultStore::NoteFolderPartlyRead(0, 0);
    for (quint32 id : ids)
        ResultStore::NoteFolderPartlyRead(id, kEntryHfs);
}

void MacFileSys::GatherFolder(GatherState*, const CatalogRecord& rec, quint32 folderId)
{
    if (IsFolderIdGathered(folderId))
        return;
    auto* folder = new MyMacDirList();
    folder->dwFolderId = folderId;
    folder->dwParentId = rec.parentId;
    folder->dwCreateDate = ReadBE32(rec.data + (m_bHfsVolume ? 10 : 12));
    folder->name = SwapCatalogSeparators(rec.name);
    AppendFolderRecord(folder);
    m_GatheredFolderIds.insert(folderId);
    App().m_mapMac.insert(folderId, folderId);
}

void MacFileSys::AppendFolderRecord(MyMacDirList* rec)
{
    AppendToList(m_pFolderHead, m_pFolderTail, rec);
    ++m_dwFolderCount;
}

void MacFileSys::GatherFile(GatherState* g, const CatalogRecord& rec)
{
    GlobalApp& app = App();
    const unsigned char* d = rec.data;
    const bool hfs = m_bHfsVolume != 0;
    if (!hfs && SameCodes(d + 48, "fdrpMACS") && ReadBE32(d + 44) != 1) {
        const quint32 linkId = ReadBE32(d + 8);
        app.m_hashMacB.insert(linkId, ReadBE32(d + 44));
        GatherFolder(g, rec, linkId);
        return;
    }

    tagNTDIR e{};
    if (!FillFileEntry(g, rec, &e))
        return;
    const quint32 parent = e.dwParentId;
    if ((parent == kInodeFolderId && e.llSize == 0) || parent == kLostFolderId)
        return;
    // A size field the fork cannot hold is no reason to leave the file out:
    // it is listed with what its extents hold, its folder as read in part.
    if (TrimOversizedFork(&e))
        m_OversizedParents.insert(parent);

    QString stored = SwapCatalogSeparators(rec.name);
    if (!m_bHfsVolume && stored.size() > kLongNameUnits)
        stored = stored.left(10) + QStringLiteral("--") + stored.right(10);
    const QString name = WorkingName(stored);
    bool wanted = true;
    if (g->filter) {
        wanted = IsWantedExtension(name);
        if (wanted)
            m_WantedParentIds.insert(parent);
    }
    if (wanted)
        AppendGatheredFile(g, e, stored, name);
    if (++g->statusCount == kStatusEvery) {
        g->statusCount = 0;
        emit OnSetStatusMsg(true);
    }
}

// Fills the entry from the record; false for a record already gathered.
bool MacFileSys::FillFileEntry(GatherState* g, const CatalogRecord& rec, tagNTDIR* e)
{
    GlobalApp& app = App();
    const unsigned char* d = rec.data;
    const bool hfs = m_bHfsVolume != 0;
    const quint32 fileId = ReadBE32(d + (hfs ? 20 : 8));
    const quint64 size = hfs ? ReadBE32(d + 26) : ReadBE64(d + 88);
    const quint32 modDate = ReadBE32(d + (hfs ? 48 : 16));

    // A file ID seen before: the same contents are an old copy of the record,
    // other contents a file of its own under a synthetic id.
    quint32 id = fileId;
    if (IsFileIdGathered(fileId)) {
        const QList<qint64> sizes = app.m_hashMacOffsets.values(fileId);
        const bool sameSize = sizes.contains(qint64(size));
        const bool sameDate = sameSize && app.m_hashMacC.values(fileId).contains(modDate);
        app.m_hashMacOffsets.insert(fileId, qint64(size));
        app.m_hashMacC.insert(fileId, modDate);
        if (sameDate)
            return false;
        id = --app.dwNextSyntheticId;
    } else {
        app.m_hashMacOffsets.insert(fileId, qint64(size));
        app.m_hashMacC.insert(fileId, modDate);
    }

    e->dwId = id;
    SetEntryForkOwner(e, fileId);
    e->dwParentId = rec.parentId;
    if (g->kind != 1 && rec.parentId == 2)
        e->dwParentId = kHfsFolderOfForeignScan;
    e->bAttributes = 0x20;
    e->llSize = size;
    unsigned char* finder = e->reserved106;
    if (hfs) {
        e->dwCreateTime = ReadBE32(d + 44);
        e->dwModTime = e->dwCreateDate = modDate;
        e->llResourceForkSize = ReadBE32(d + 36);
        for (int k = 0; k < 3; ++k) {
            SetEntryExtent(e, false, k, ReadBE16(d + 74 + 4 * k), ReadBE16(d + 76 + 4 * k));
            SetEntryExtent(e, true, k, ReadBE16(d + 86 + 4 * k), ReadBE16(d + 88 + 4 * k));
        }
        std::memcpy(finder, d + 4, 16);
        std::memcpy(finder + 16, d + 56, 16);
    } else {
        e->dwCreateTime = ReadBE32(d + 12);
        e->dwModTime = modDate;
        e->dwCreateDate = ReadBE32(d + 24);
        e->llResourceForkSize = ReadBE64(d + 168);
        for (int k = 0; k < kEntryExtentSlots; ++k) {
            SetEntryExtent(e, false, k, ReadBE32(d + 104 + 8 * k), ReadBE32(d + 108 + 8 * k));
            SetEntryExtent(e, true, k, ReadBE32(d + 184 + 8 * k), ReadBE32(d + 188 + 8 * k));
        }
        if (size == 0 && EntryExtentStart(*e, false, 0) != 0) {
            quint64 allocated = 0;
            for (int k = 0; k < kEntryExtentSlots && EntryExtentStart(*e, false, k) != 0; ++k)
                allocated += quint64(EntryExtentCount(*e, false, k)) * m_dwSectorsPerBlock * m_dwSectorSize;
            e->llSize = allocated;
        }
        const bool noExtents = EntryExtentStart(*e, false, 0) == 0 && EntryExtentCount(*e, false, 0) == 0
                               && EntryExtentStart(*e, true, 0) == 0 && EntryExtentCount(*e, true, 0) == 0;
        if (size == 0 && noExtents && SameCodes(d + 48, "hlnkhfs+"))
            app.m_hashMacA.insert(id, ReadBE32(d + 44));
        std::memcpy(finder, d + 48, 32);
    }
    e->llResourceForkSize = ResourceForkSize(g, e->llResourceForkSize, EntryExtentStart(*e, true, 0));
    return true;
}

// A data fork whose size field claims more than the volume holds, or more
// than the extents of a record that needs no overflow extents: its size
// becomes what its extents hold, and the field is kept for the saver's report.
bool MacFileSys::TrimOversizedFork(tagNTDIR* e)
{
    const quint64 claimed = e->llSize;
    const quint64 blockBytes = BlockBytes();
    const quint64 volume = VolumeBytes();
    if (claimed == 0)
        return false;
    quint64 held = 0;
    if (volume && claimed >= volume) {
        // Without a block size nothing of it can be placed.
        ByteRuns runs;
        if (blockBytes)
            ForkByteRuns(*e, false, &runs);
        for (const auto& run : runs)
            held += run.second;
    } else {
        if (blockBytes == 0)
            return false;
        const int slotCount = m_bHfsVolume ? 3 : kEntryExtentSlots;
        int k = 0;
        for (; k < slotCount; ++k) {
            const quint32 start = EntryExtentStart(*e, false, k), count = EntryExtentCount(*e, false, k);
            if (count == 0 || (start == 0 && !m_bHfsVolume))
                break;
            held += quint64(count) * blockBytes;
        }
        // All slots in use: further extents may lie in the overflow file. A
        // record without extents places nothing: the saver says so.
        if (k == 0 || k == slotCount || claimed <= held)
            return false;
    }
    e->llSize = std::min(held, claimed);
    SetEntrySizeField(e, claimed);
    return true;
}

quint64 MacFileSys::BlockBytes() const
{
    return m_bHfsVolume ? m_Mdb.drAlBlkSiz : quint64(m_dwSectorsPerBlock) * m_dwSectorSize;
}

quint64 MacFileSys::VolumeBytes() const
{
    const quint64 blocks = m_bHfsVolume ? m_Mdb.drNmAlBlks : m_VolumeHeader.totalBlocks;
    return std::max(m_llVolumeSectors * m_dwSectorSize, blocks * BlockBytes());
}

// The size the resource fork's own header gives, when it adds up.
quint64 MacFileSys::ResourceForkSize(GatherState* g, quint64 logical, quint32 firstBlock)
{
    if (logical == 0 || firstBlock == 0 || g->fd < 0)
        return logical;
    QByteArray sector(qsizetype(m_dwSectorSize), '\0');
    if (ReadDiskForUnicode(g->fd, qint64(BlockToSector(firstBlock)), sector.data(), m_dwSectorSize,
                           m_dwSectorSize) <= 0)
        return logical;
    const auto* h = reinterpret_cast<const unsigned char*>(sector.constData());
    const quint64 dataOffset = ReadBE32(h), mapOffset = ReadBE32(h + 4);
    const quint64 dataLength = ReadBE32(h + 8), mapLength = ReadBE32(h + 12);
    return dataOffset + dataLength == mapOffset ? mapOffset + mapLength : logical;
}

void MacFileSys::AppendGatheredFile(GatherState* g, const tagNTDIR& e, const QString& stored,
                                    const QString& name)
{
    GlobalApp& app = App();
    ResultStore* store = Store();
    if (!app.m_pEntryList)
        store->NewRootEntry(HostRootId(g->kind));
    tagNTDIR* node = store->AppendNode(e);
    if (!node)
        return;
    node->bFileSystemCode = kEntryHfs;
    node->dwModDate = node->dwModTime;
    app.m_mapMac.insert(ByValue(node->dwId), ByValue(node->dwId));
    app.dwFileCount += 1;
    app.qwFoundSize += node->llSize;
    TypeEntry(node, name);

    node->pName = OwnedEntryName(stored.isEmpty() ? QString::number(node->dwId) : stored);
    m_MissingParentIds.append(node->dwParentId);
    m_GatheredFileIds.insert(node->dwId);

    if (GetPictureCategory(name) == kCategoryPhotos && store->PreviewDue(node->llSize))
        emit HFS_PLUSRunningPreview(node, name);
}

// Category and type, and the indexes by id and by type; the indexes by parent
// are filled by the update passes.
void MacFileSys::TypeEntry(tagNTDIR* node, const QString& name)
{
    GlobalApp& app = App();
    node->bCheckState = 2;
    Store()->TypeFile(node, name, false);
    QMutexLocker lock(&ResultLock());
    app.m_hashEntryById.insert(ByValue(node->dwId), node);
    if (node->bFlags2 & 0x60) {
        app.m_hashEntryByKey.insert(ByValue(node->dwFileTypeCode), node);
        app.m_hashChildrenByParent.insert(ByValue(node->dwFileTypeCode), node);
    }
}

bool MacFileSys::IsWantedExtension(const QString& name) const
{
    return ResultStore::HasWantedExtension(name, Request().kinds.extensions);
}

quint32 MacFileSys::GetPictureCategory(const QString& name)
{
    return LacksPictureExtension(name) ? kCategoryMiscellaneous : kCategoryPhotos;
}
