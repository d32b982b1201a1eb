#include "recovery/engine/fs/hfs/MacFileSys.h"

#include "common/FileSystemCodes.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QMultiHash>

#include <algorithm>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

namespace {

constexpr quint32 kRootFolderId = 2;
constexpr quint32 kLostFolderId = 0x7FFFFFFF;
constexpr quint32 kHfsFolderId = 0x00FFFFF1;

quint32 LostRootId(int kind)
{
    return kind == 1 ? kLostFolderId : kHfsFolderId;
}

} // namespace

void MacFileSys::BuildHfsTrees(int kind)
{
    if (m_pCatalogRuns.IsEmpty())
        return;
    GatherCatalogEntries(kind);
    m_FolderItems.clear();
    BuildHfsFolders(kind);
    BuildLostFolders(kind);
    MarkPartlyReadFolders();
    ClearIdSets();
}

void MacFileSys::ResetFolderItems()
{
    m_FolderItems.clear();
    App().dwTreeValueC = 0;
    App().m_pRootItem = nullptr;
}

bool MacFileSys::FindFolderItem(quint32 id) const
{
    return m_FolderItems.value(id, nullptr) != nullptr;
}

bool MacFileSys::IsFolderPlaced(quint32 id) const
{
    return id == 0 || m_PlacedFolderIds.contains(id);
}

bool MacFileSys::IsFolderIncluded(const MyMacDirList& rec) const
{
    return Request().deep || !KindFilterApplies() || rec.bWanted;
}

void MacFileSys::EnsureTreeRoot()
{
    GlobalApp& app = App();
    if (app.dwScanCountB != 0)
        return;
    app.dwScanCountC += 1;
    app.dwScanCountB = 1;
    Store()->CreateMacTree();
}

QTreeWidgetItem* MacFileSys::AddFolderEntry(quint32 id, quint32 parentId, quint32 createDate,
                                            const QString& name)
{
    tagNTDIR e{};
    e.bAttributes = 0x10;
    e.bCheckState = 2;
    e.bFileSystemCode = kEntryHfs;
    e.dwId = id;
    e.dwParentId = parentId;
    e.dwModDate = e.dwCreateDate = e.dwModTime = e.dwCreateTime = createDate;
    return Store()->AddMacEntryToTree(&e, name);
}

QTreeWidgetItem* MacFileSys::AddSubstituteFolder(int kind, quint32 parentId)
{
    return AddFolderEntry(parentId, LostRootId(kind), 0,
                          tr("Folder") + QLatin1Char(' ') + QString::number(parentId));
}

QTreeWidgetItem* MacFileSys::MakeLostRoot(int kind)
{
    GlobalApp& app = App();
    if (kind == 1) {
        if (app.bLostHfsFolders)
            return app.m_pLostItem;
        app.bLostHfsFolders = 1;
    } else {
        if (m_bHfsFoldersMade)
            return app.m_pLostItem;
        m_bHfsFoldersMade = 1;
    }
    AppendPlaceNode(LostRootId(kind), nullptr);
    const QString name = kind == 1 ? tr("Lost Folder(s)") : tr("HFSFolder(s)");
    app.m_pLostItem = AddFolderEntry(LostRootId(kind), HostRootId(kind), 0, name);
    m_pPlaceQueueTail->pItem = app.m_pLostItem;
    return app.m_pLostItem;
}

void MacFileSys::AppendPlaceNode(quint32 id, QTreeWidgetItem* item)
{
    auto* node = new FolderPlaceNode();
    node->dwFolderId = id;
    node->pItem = item;
    AppendToList(m_pPlaceQueueHead, m_pPlaceQueueTail, node);
}

void MacFileSys::PlaceFolder(quint32 id, QTreeWidgetItem* item)
{
    AppendPlaceNode(id, item);
    m_PlacedFolderIds.insert(id);
    m_FolderItems.insert(id, item);
}

void MacFileSys::BuildHfsFolders(int kind)
{
    GlobalApp& app = App();
    app.dwTreeValueC = 0;
    emit OnResetProgress();
    emit SetMaxProgress(m_dwFolderCount);
    emit ProcessInfo(tr("Creating Directory Tree..."));
    FreeNodeList(m_pPlaceQueueHead, m_pPlaceQueueTail);
    AppendPlaceNode(kRootFolderId, nullptr);
    m_PlacedFolderIds.insert(kRootFolderId);
    if (PlaceReachableFolders(kind))
        PlaceRemainingFolders(kind);
    Request().ClearStop();
    FreeFolderRecords();
}

// Breadth first from the root folder; false when a stop ended it. Each folder
// ID is placed once, so a record that names an ancestor cannot loop the walk.
bool MacFileSys::PlaceReachableFolders(int kind)
{
    GlobalApp& app = App();
    for (const FolderPlaceNode* node = m_pPlaceQueueHead; node; node = node->pNext) {
        // values() gives the last inserted first; the catalog gave them in name order.
        QList<MyMacDirList*> records = app.m_hashMacDirA.values(node->dwFolderId);
        std::reverse(records.begin(), records.end());
        for (const MyMacDirList* r : records) {
            if (Request().Stopped())
                return false;
            if (!r || r->dwFolderId == kRootFolderId || m_PlacedFolderIds.contains(r->dwFolderId))
                continue;
            if (!IsFolderIncluded(*r)) {
                if (app.dwFileCount != 0)
                    EnsureTreeRoot();
                continue;
            }
            EnsureTreeRoot();
            quint32 parent = r->dwParentId;
            if (parent == kRootFolderId && kind != 1) {
                parent = kHfsFolderId;
                if (!m_bHfsFoldersMade) {
                    m_bHfsFoldersMade = 1;
                    PlaceFolder(kHfsFolderId,
                                AddFolderEntry(kHfsFolderId, HostRootId(kind), 0, tr("HFSFolder(s)")));
                }
            }
            PlaceFolder(r->dwFolderId, AddFolderEntry(r->dwFolderId, parent, r->dwCreateDate, r->name));
        }
    }
    return true;
}

// Folders the root does not reach, placed in the order that repeated passes over
// the folder list would place them (each pass in list order, until one places
// nothing), without the passes: a folder whose parent is gathered but not placed
// waits under that parent's ID, and placing the parent wakes it for this pass when
// it lies further down the list, else for the next. Each record is visited at most
// twice. False when a stop ended the placing.
bool MacFileSys::PlaceRemainingFolders(int kind)
{
    std::vector<const MyMacDirList*> records;
    for (const MyMacDirList* r = m_pFolderHead; r; r = r->pNext)
        records.push_back(r);
    using Visit = std::pair<quint32, size_t>;   // pass, position in the list
    std::priority_queue<Visit, std::vector<Visit>, std::greater<Visit>> due;
    QMultiHash<quint32, size_t> waiting;      // parent ID -> positions

    auto place = [&](const Visit& at, quint32 id, QTreeWidgetItem* item) {
        PlaceFolder(id, item);
        if (!item)
            return;   // what waits for a folder without an item stays unplaced
        for (size_t pos : waiting.values(id))
            due.push({pos > at.second ? at.first : at.first + 1, pos});
        waiting.remove(id);
    };
    auto visit = [&](const Visit& at) {
        const MyMacDirList* r = records[at.second];
        const quint32 id = r->dwFolderId, parent = r->dwParentId;
        if (id == HostRootId(kind) || id == kRootFolderId || FindFolderItem(id)
            || m_PlacedFolderIds.contains(id))
            return;
        if (FindFolderItem(parent)) {
            if (IsFolderIncluded(*r))
                place(at, id, AddFolderEntry(id, parent, r->dwCreateDate, r->name));
            return;
        }
        if (IsFolderIdGathered(parent)) {
            waiting.insert(parent, at.second);
            return;
        }
        EnsureTreeRoot();
        MakeLostRoot(kind);
        if (!IsFolderIncluded(*r))
            return;
        // One substitute per missing parent, whether or not the window
        // gave it an item.
        if (!m_PlacedFolderIds.contains(parent))
            place(at, parent, AddSubstituteFolder(kind, parent));
        place(at, id, AddFolderEntry(id, parent, r->dwCreateDate, r->name));
    };

    for (size_t pos = 0; pos < records.size(); ++pos) {
        if (Request().Stopped())
            return false;
        visit({0, pos});
    }
    while (!due.empty()) {
        if (Request().Stopped())
            return false;
        const Visit at = due.top();
        due.pop();
        visit(at);
    }
    return !Request().Stopped();
}

void MacFileSys::BuildLostFolders(int kind)
{
    quint32 previous = LostRootId(kind);
    for (quint32 n : std::as_const(m_MissingParentIds)) {
        if (Request().Stopped())
            return;
        if (n == previous)
            continue;
        previous = n;
        if (IsFolderPlaced(n))
            continue;
        EnsureTreeRoot();
        MakeLostRoot(kind);
        AppendPlaceNode(n, AddSubstituteFolder(kind, n));
        m_PlacedFolderIds.insert(n);
    }
}

void MacFileSys::ClearIdSets()
{
    GlobalApp& app = App();
    m_MissingParentIds.clear();
    m_GatheredFileIds.clear();
    m_FolderItems.clear();
    m_GatheredFolderIds.clear();
    // Marks are made; left over, these would mark folders of the next scan.
    m_WantedParentIds.clear();
    app.m_hashMacDirA.clear();
    app.m_hashMacDirB.clear();
}

void MacFileSys::FreeFolderRecords()
{
    FreeNodeList(m_pFolderHead, m_pFolderTail);
}
