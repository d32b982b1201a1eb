#include "repair/engine/CatalogCleanUp.h"

#include "repair/engine/CatalogNameOrder.h"

#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <map>

namespace {

constexpr quint32 kPlantedFolderId = 0x7FFFFFFF;
constexpr quint32 kRootParentId = 1;
constexpr quint32 kRootFolderId = 2;
constexpr quint32 kFirstUserId = 16;          // the IDs below belong to the volume's own files
constexpr int kPlantedFolderIdAt = 50;        // in the folder record's bytes
constexpr int kPlantedThreadIdAt = 2;         // in the thread record's bytes: the key's parent ID
constexpr int kMaxNameUnits = 255;
const QString kPrivateData = QString(4, QChar(0)) + QStringLiteral("HFS+ Private Data");

bool IsItem(quint16 type)
{
    return type == 1 || type == 2;
}

// Of two differing copies of one item: one its node's offset table lists
// before one in free space, one in a node the old map marks in use before one
// the map does not cover, then the newer content; else the first found.
bool BetterCopy(const _CatalogAttributeInfo* a, const _CatalogAttributeInfo* b)
{
    if (a->stale != b->stale)
        return !a->stale;
    if (a->nodeUse != b->nodeUse)
        return a->nodeUse == NodeUse::InUse;
    return a->contentDate > b->contentDate;
}

quint8 KeyCompareType(bool hfsx)
{
    return hfsx ? kBinaryCompare : kCaseFoldingCompare;
}

} // namespace

bool CatalogNamesEqual(const QString& a, const QString& b, bool hfsx)
{
    return finderSortWithLocale(a, b, KeyCompareType(hfsx)) == 0;
}

CatalogCleanUp::CatalogCleanUp(CatalogRecordStore* store, bool hfsx, RepairCounts* counts)
    : m_store(store), m_hfsx(hfsx), m_counts(counts ? counts : &m_ownCounts), m_lostNames(NameLess{hfsx})
{
}

bool CatalogCleanUp::NameLess::operator()(const QString& a, const QString& b) const
{
    return finderSortWithLocale(a, b, KeyCompareType(hfsx)) < 0;
}

void CatalogCleanUp::Run(quint32 nextCatalogId, quint32 fileCount, quint32 folderCount)
{
    m_nextCatalogId = nextCatalogId;
    m_fileCount = fileCount;
    m_folderCount = folderCount;
    WriteOrphanFolderIDInHeaderNode(nextCatalogId);
    TakeKeysFromThreads();
    TakeKeysTheVolumeBearsOut();
    SkipSystemFileAndRemoveFromList();
    RemoveLeftovers();
    RemoveFileIDifCorrupted();
    TakeParentsFromThreads();
    VerifyAndRemoveRecordIfThreadMissing();
    Check_UpdateOrphanItems();
    Finish(nextCatalogId);
}

quint32 CatalogCleanUp::LostItemsParent() const
{
    return m_store->LostItem_Id != 0 ? m_store->LostItem_Id : kRootFolderId;
}

bool CatalogCleanUp::IsLostItemsFolder(const Record* r) const
{
    return m_store->LostItem_Id != 0 && r->id == m_store->LostItem_Id && !r->bytes.isEmpty();
}

CatalogCleanUp::Record* CatalogCleanUp::ItemOf(quint32 id) const
{
    return m_items.value(id);
}

// The root counts as a folder without its record: the tree build plants one.
bool CatalogCleanUp::IsFolder(quint32 id) const
{
    const Record* item = ItemOf(id);
    return id == kRootFolderId ? (!item || item->recordType == 1) : (item && item->recordType == 1);
}

// Only this record's entries leave the indexes; it is freed after the rule's walk.
void CatalogCleanUp::Drop(Record* r)
{
    if (r->dropped)
        return;
    r->dropped = true;
    m_store->m_IdIndex.remove(r->id, r);
    m_store->m_ParentIndex.remove(r->parentId, r);
    if (m_items.value(r->id) == r)
        m_items.remove(r->id);
}

// "name", else "name 2", "name 3", ...: the first that no item of the
// lost-items folder holds, within the format's 255 units.
QString CatalogCleanUp::FreeLostName(const QString& name) const
{
    if (m_lostNames.count(name) == 0)
        return name;
    for (quint32 n = 2;; ++n) {
        const QString suffix = QStringLiteral(" %1").arg(n);
        const QString candidate = name.left(kMaxNameUnits - suffix.size()) + suffix;
        if (m_lostNames.count(candidate) == 0)
            return candidate;
    }
}

void CatalogCleanUp::MoveToLostItems(Record* r)
{
    if (IsLostItemsFolder(r))
        return;
    const quint32 lost = LostItemsParent();
    const QString name = FreeLostName(r->name);
    if (r->parentId == lost && name == r->name)
        return;
    m_store->m_ParentIndex.remove(r->parentId, r);
    r->parentId = lost;
    r->name = name;
    r->moved = true;
    m_lostNames.insert(name);
    if (r->id < lost && IsItem(r->recordType))
        m_store->m_LowIdSet.insert(r->id, r->id);
    m_store->m_ParentIndex.insert(lost, r);
}

// The lost-items folder's final ID: above every ID and parent ID the scan
// found and the volume's next catalog ID, so that no item, kept or lost,
// held it; kept in the planted records (in memory; the volume is not written).
void CatalogCleanUp::WriteOrphanFolderIDInHeaderNode(quint32 nextCatalogId)
{
    QSet<quint32> held;
    quint64 start = std::max(quint64(kFirstUserId), quint64(nextCatalogId));
    for (const auto& r : m_store->Records()) {
        if (r->id == kPlantedFolderId && !r->bytes.isEmpty())
            continue;
        held.insert(r->id);
        held.insert(r->parentId);
        start = std::max(start, quint64(std::max(r->id, r->parentId)) + 1);
    }
    quint32 id = start > 0xFFFFFFFFu ? kFirstUserId : quint32(start);
    // No ID above the largest: the lowest free one.
    for (int guard = held.size() + 2; (held.contains(id) || id == kPlantedFolderId) && guard > 0; --guard)
        id = id == 0xFFFFFFFFu ? kFirstUserId : id + 1;
    for (const auto& owned : m_store->Records()) {
        Record* r = owned.get();
        if (r->id != kPlantedFolderId || r->bytes.isEmpty())
            continue;
        m_store->m_IdIndex.remove(kPlantedFolderId, r);
        r->id = id;
        m_store->m_IdIndex.insert(id, r);
        const int at = r->recordType == 1 ? kPlantedFolderIdAt : kPlantedThreadIdAt;
        if (r->bytes.size() >= at + 4)
            qToBigEndian(id, r->bytes.data() + at);
        m_store->LostItem_Id = id;
    }
}

// A record whose key failed its checks is filed under the parent and name its
// thread gives, a live thread before one left in free space; without a
// thread nothing says where it belongs, and it goes. One that no table lists
// stays only where a live thread names the parent and name its own name
// length gives: else its bytes may be those of other records. A listed one
// that goes is a lost item, named by what its key still gives where it
// gives a name.
void CatalogCleanUp::TakeKeysFromThreads()
{
    m_keyLostItems.clear();
    for (const auto& owned : m_store->Records()) {
        Record* r = owned.get();
        if (!r->keyGarbled)
            continue;
        const Record* thread = nullptr;
        for (const Record* t : m_store->m_IdIndex.values(r->id))
            if (t->recordType == r->recordType + 2 && !t->keyGarbled && t->nodeUse != NodeUse::Free
                && (!r->keyByNameLength || (!t->stale && t->parentId == r->parentId && t->name == r->name))
                && (!thread || (thread->stale && !t->stale)))
                thread = t;
        if (!thread) {
            if (!r->keyByNameLength && r->nodeUse != NodeUse::Free)
                m_keyLostItems.append({r->id, KeyLost{r->parentId, r->name, r->recordType}});
            Drop(r);
            ++m_counts->droppedBroken;
            continue;
        }
        Rekey(r, thread->parentId, thread->name);
    }
    m_store->FreeDropped();
}

void CatalogCleanUp::Rekey(Record* r, quint32 parentId, const QString& name)
{
    m_store->m_ParentIndex.remove(r->parentId, r);
    r->parentId = parentId;
    r->name = name;
    m_store->m_ParentIndex.insert(r->parentId, r);
    if (r->id < r->parentId)
        m_store->m_LowIdSet.insert(r->id, r->id);
}

// An item whose thread the volume bears out against its record's key (the
// key out of order, taken by another item, or counted by no folder) is filed
// where the thread says; the tree build writes that key.
void CatalogCleanUp::TakeKeysTheVolumeBearsOut()
{
    for (const TwoReadings& p : m_readings) {
        if (p.verdict != TwoReadings::Thread)
            continue;
        for (Record* r : m_store->m_IdIndex.values(p.id))
            if (r->recordType == p.kind && !r->keyGarbled && !r->stale && r->parentId == p.recordParentId
                && r->name == p.recordName)
                Rekey(r, p.threadParentId, p.threadName);
    }
}

// The private-data folder keeps its name; the tree build sorts NUL last.
void CatalogCleanUp::SkipSystemFileAndRemoveFromList()
{
    m_store->dwGlobalHFSID = 0;
    for (const auto& r : m_store->Records())
        if (!r->dropped && r->name.startsWith(kPrivateData))
            m_store->dwGlobalHFSID = r->id;
}

// Records only in nodes a readable node map marks free belong to deleted
// items or are stale copies: none goes back. Nor does a stale item whose
// folder and name a live item of another ID holds: it is what the name held
// before.
void CatalogCleanUp::RemoveLeftovers()
{
    const NameLess nameLess{m_hfsx};
    const auto keyLess = [&nameLess](const Record* a, const Record* b) {
        return a->parentId != b->parentId ? a->parentId < b->parentId : nameLess(a->name, b->name);
    };
    // Few records are stale: their keys are looked up among the live ones,
    // not the live ones ordered. Each maps to the first live item of its key.
    std::map<const Record*, const Record*, decltype(keyLess)> holders(keyLess);
    for (const auto& r : m_store->Records())
        if (r->stale && !r->dropped && r->nodeUse != NodeUse::Free && IsItem(r->recordType))
            holders.emplace(r.get(), nullptr);
    for (const auto& r : m_store->Records()) {
        if (holders.empty() || !IsItem(r->recordType) || r->stale || r->nodeUse == NodeUse::Free)
            continue;
        if (const auto h = holders.find(r.get()); h != holders.end() && !h->second)
            h->second = r.get();
    }
    QSet<quint32> live;
    for (const auto& r : m_store->Records())
        if (r->nodeUse != NodeUse::Free)
            live.insert(r->id);
    for (const auto& r : m_store->Records()) {
        if (r->nodeUse != NodeUse::Free)
            continue;
        Drop(r.get());
        ++(live.contains(r->id) ? m_counts->droppedCopies : m_counts->droppedLeftovers);
    }
    for (const auto& r : m_store->Records()) {
        if (!r->stale || r->dropped || !IsItem(r->recordType))
            continue;
        const auto holder = holders.find(r.get());
        if (holder != holders.end() && holder->second && holder->second->id != r->id) {
            Drop(r.get());
            ++m_counts->droppedLeftovers;
        }
    }
    KeepStaleOnlyWhereMissing();
    m_store->FreeDropped();
}

// A stale item whose ID no live record holds is a deleted one, unless the
// volume misses it: a live thread names its ID, or the header counts more
// items of its kind than the live records hold (the newest fill those in).
void CatalogCleanUp::KeepStaleOnlyWhereMissing()
{
    QSet<quint32> liveItems, liveThreads;
    quint64 live[2] = {0, 0};   // folders but the root, files
    for (const auto& r : m_store->Records()) {
        if (r->dropped || r->stale || IsLostItemsFolder(r.get()))
            continue;
        if (!IsItem(r->recordType)) {
            liveThreads.insert(r->id);
        } else if (!liveItems.contains(r->id)) {
            liveItems.insert(r->id);
            live[r->recordType - 1] += r->id == kRootFolderId ? 0 : 1;
        }
    }
    std::vector<Record*> unclaimed[2];
    QSet<quint32> kept;
    for (const auto& r : m_store->Records()) {
        if (r->dropped || !r->stale || !IsItem(r->recordType) || liveItems.contains(r->id))
            continue;
        if (liveThreads.contains(r->id)) {
            if (!kept.contains(r->id))
                ++live[r->recordType - 1];
            kept.insert(r->id);
        } else {
            unclaimed[r->recordType - 1].push_back(r.get());
        }
    }
    const quint64 counted[2] = {m_folderCount, m_fileCount};
    for (int kind = 0; kind < 2; ++kind) {
        std::vector<Record*>& left = unclaimed[kind];
        std::stable_sort(left.begin(), left.end(),
                         [](const Record* a, const Record* b) { return a->contentDate > b->contentDate; });
        quint64 missing = counted[kind] > live[kind] ? counted[kind] - live[kind] : 0;
        for (Record* r : left) {
            if (kept.contains(r->id))
                continue;
            if (missing > 0) {
                --missing;
                kept.insert(r->id);
                continue;
            }
            Drop(r);
            ++m_counts->droppedLeftovers;
        }
    }
}

// Two records under one ID are two items, not copies of one, when their keys
// differ and both stand in nodes in use, or when they are files whose forks
// differ. The root and the planted folder are never split, and a stale record
// is never a second item beside a live one.
bool CatalogCleanUp::TwoItems(const Record* a, const Record* b) const
{
    if (a->id == kRootFolderId || !a->bytes.isEmpty() || !b->bytes.isEmpty() || a->stale || b->stale)
        return false;
    if (a->parentId == b->parentId && CatalogNamesEqual(a->name, b->name, m_hfsx))
        return false;
    const bool inUse = a->nodeUse == NodeUse::InUse && b->nodeUse == NodeUse::InUse;
    const bool otherForks = a->recordType == 2 && b->recordType == 2 && a->forks != b->forks;
    return inUse || otherForks;
}

// A thread of the record's kind that names its parent and name.
bool CatalogCleanUp::ThreadAgrees(const Record* item, const Record* thread) const
{
    return !thread->dropped && thread->recordType == item->recordType + 2 && thread->parentId == item->parentId
        && thread->name == item->name;
}

bool CatalogCleanUp::HasAgreeingThread(const Record* item) const
{
    for (const Record* t : m_store->m_IdIndex.values(item->id))
        if (ThreadAgrees(item, t))
            return true;
    return false;
}

// A thread of the record's kind under another ID, naming its parent and name,
// whose ID no record holds: the record's ID was changed on the volume.
bool CatalogCleanUp::NamedByLoneThread(const Record* item) const
{
    for (const Record* t : m_store->m_ParentIndex.values(item->parentId))
        if (t->id != item->id && ThreadAgrees(item, t) && !HasItemRecord(t->id))
            return true;
    return false;
}

bool CatalogCleanUp::HasItemRecord(quint32 id) const
{
    const QList<Record*> records = m_store->m_IdIndex.values(id);
    return std::any_of(records.begin(), records.end(), [](const Record* r) { return IsItem(r->recordType); });
}

// The record that lost an ID clash: the ID of a thread that names it and has
// no record of its own (its ID was changed on the volume), else a free one;
// the thread rule then makes its thread.
void CatalogCleanUp::GiveOwnId(Record* r, const QMultiHash<QPair<quint32, QString>, const Record*>& threads)
{
    quint32 id = 0;
    for (const Record* t : threads.values(qMakePair(r->parentId, r->name)))
        if (!ItemOf(t->id) && t->id != r->id && ThreadAgrees(r, t) && (id == 0 || t->id < id))
            id = t->id;
    if (id == 0)
        id = m_nextFreeId++;
    m_store->m_IdIndex.remove(r->id, r);
    if (r->diskId == 0)
        r->diskId = r->id;
    r->id = id;
    m_store->m_IdIndex.insert(id, r);
    if (id < r->parentId)
        m_store->m_LowIdSet.insert(id, id);
    m_items.insert(id, r);
    ++m_counts->idsGiven;
}

// One folder or file record per ID: equal copies count once, of differing
// ones the best copy stays. Two items under one ID both stay: the one its
// thread agrees with (else the better copy) keeps the ID.
void CatalogCleanUp::RemoveFileIDifCorrupted()
{
    m_items.clear();
    quint64 next = std::max<quint64>(m_nextCatalogId, kFirstUserId);
    for (const auto& r : m_store->Records())
        next = std::max<quint64>(next, quint64(std::max(r->id, r->parentId)) + 1);
    m_nextFreeId = quint32(std::min<quint64>(next, 0xFFFFFFFFu));
    std::vector<Record*> others;
    for (const auto& owned : m_store->Records()) {
        Record* r = owned.get();
        if (!IsItem(r->recordType))
            continue;
        Record* kept = m_items.value(r->id);
        if (!kept) {
            m_items.insert(r->id, r);
            continue;
        }
        if (TwoItems(kept, r)) {
            const bool rThreaded = HasAgreeingThread(r);
            const bool keptThreaded = HasAgreeingThread(kept);
            const bool rElsewhere = NamedByLoneThread(r);
            const bool rKeeps = rThreaded != keptThreaded         ? rThreaded
                                : rElsewhere != NamedByLoneThread(kept) ? !rElsewhere
                                                                        : BetterCopy(r, kept);
            others.push_back(rKeeps ? kept : r);
            if (rKeeps)
                m_items.insert(r->id, r);
            continue;
        }
        Record* loser = r;
        if (BetterCopy(r, kept)) {
            loser = kept;
            m_items.insert(r->id, r);
        }
        Drop(loser);
        ++m_counts->droppedCopies;
    }
    m_store->FreeDropped();
    if (others.empty())
        return;
    QMultiHash<QPair<quint32, QString>, const Record*> threads;   // by the parent and name they give
    for (const auto& t : m_store->Records())
        if (!IsItem(t->recordType))
            threads.insert(qMakePair(t->parentId, t->name), t.get());
    for (Record* r : others)
        GiveOwnId(r, threads);
}

// The folder of each thread that has lost its record, from the root, by the
// names of the folder records and threads that remain.
QString CatalogCleanUp::FolderPath(quint32 id, const QHash<quint32, const Record*>& folders) const
{
    QStringList parts;
    QSet<quint32> seen;
    while (id != kRootFolderId && id != kRootParentId) {
        const Record* f = folders.value(id);
        if (!f || seen.contains(id)) {
            parts.prepend(QStringLiteral("(folder %1)").arg(id));
            break;
        }
        seen.insert(id);
        parts.prepend(f->name);
        id = f->parentId;
    }
    return parts.join(QLatin1Char('/'));
}

// A key's parent that names no folder, by record or thread, was garbled: the
// item's thread, where it names a folder, says where the item belongs.
void CatalogCleanUp::TakeParentsFromThreads()
{
    QSet<quint32> folderThreads;
    for (const auto& r : m_store->Records())
        if (r->recordType == 3 && !r->dropped)
            folderThreads.insert(r->id);
    const auto namesFolder = [&](quint32 id) { return id != kRootParentId && (IsFolder(id) || folderThreads.contains(id)); };
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        Record* r = it.value();
        if (r->id == kRootFolderId || IsLostItemsFolder(r) || namesFolder(r->parentId))
            continue;
        for (const Record* t : m_store->m_IdIndex.values(r->id)) {
            if (t->dropped || t->recordType != r->recordType + 2 || !namesFolder(t->parentId))
                continue;
            m_store->m_ParentIndex.remove(r->parentId, r);
            r->parentId = t->parentId;
            m_store->m_ParentIndex.insert(r->parentId, r);
            if (r->id < r->parentId)
                m_store->m_LowIdSet.insert(r->id, r->id);
            break;
        }
    }
}

// A folder thread whose folder record is lost while items still name the
// folder as their parent gives the folder record anew: the thread's name and
// parent, the dates of its newest item. Nested folders come back from the
// inside out.
void CatalogCleanUp::MakeFoldersOfThreads()
{
    QHash<quint32, quint32> newest;   // parent ID -> newest content date of its items
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
        newest[it.value()->parentId] = std::max(newest.value(it.value()->parentId), it.value()->contentDate);
    std::vector<const Record*> pending;
    for (const auto& r : m_store->Records())
        if (r->recordType == 3 && !ItemOf(r->id) && r->id != kRootFolderId)
            pending.push_back(r.get());
    for (bool made = true; made;) {
        made = false;
        for (const Record*& t : pending) {
            if (!t || ItemOf(t->id) || !newest.contains(t->id))
                continue;
            Record f;
            f.parentId = t->parentId;
            f.id = t->id;
            f.recordType = 1;
            f.name = t->name;
            f.contentDate = newest.value(t->id);
            f.bytes = MakeFolderRecord(f.id, f.parentId, f.name, f.contentDate);
            f.recordLength = quint32(f.bytes.size());
            Record* stored = m_store->Append(std::move(f));
            m_items.insert(stored->id, stored);
            newest[stored->parentId] = std::max(newest.value(stored->parentId), stored->contentDate);
            ++m_counts->foldersMade;
            t = nullptr;
            made = true;
        }
    }
}

// A thread stays when it agrees with its item's record (kind, parent, name),
// one per item; an item left without one gets it made anew from its key. A
// thread whose record is lost names an item not put back, unless it was
// stale: a deleted item leaves one.
void CatalogCleanUp::VerifyAndRemoveRecordIfThreadMissing()
{
    MakeFoldersOfThreads();
    QHash<quint32, const Record*> folders;
    for (const auto& r : m_store->Records())
        if (r->recordType == 3 && !folders.contains(r->id))
            folders.insert(r->id, r.get());
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
        if (it.value()->recordType == 1)
            folders.insert(it.key(), it.value());
    QSet<quint32> threaded;
    QSet<quint32> lost;
    for (const auto& owned : m_store->Records()) {
        Record* r = owned.get();
        if (IsItem(r->recordType) || r->dropped)
            continue;
        const Record* item = ItemOf(r->id);
        if (!item && r->stale) {
            Drop(r);
            ++m_counts->droppedLeftovers;
            continue;
        }
        // The root's thread gives the volume's name to the root the tree build plants.
        if (!item && r->id == kRootFolderId && r->recordType == 3 && !threaded.contains(r->id)) {
            threaded.insert(r->id);
            continue;
        }
        if (!item) {
            if (!lost.contains(r->id) && r->id != kRootFolderId) {
                lost.insert(r->id);
                const QString folder = FolderPath(r->parentId, folders);
                m_counts->notPutBack << (folder.isEmpty() ? r->name : folder + QLatin1Char('/') + r->name);
            }
            Drop(r);
            ++m_counts->droppedThreads;
            continue;
        }
        if (!ThreadAgrees(item, r) || threaded.contains(r->id)) {
            Drop(r);
            ++m_counts->droppedCopies;
            continue;
        }
        threaded.insert(r->id);
    }
    m_store->FreeDropped();
    std::vector<const Record*> bare;
    for (const auto& r : m_store->Records())
        if (IsItem(r->recordType) && !threaded.contains(r->id))
            bare.push_back(r.get());
    for (const Record* item : bare) {
        MakeThread(*item);
        ++m_counts->threadsMade;
    }
}

void CatalogCleanUp::MakeThread(const Record& item)
{
    Record t;
    t.parentId = item.parentId;
    t.id = item.id;
    t.recordType = quint16(item.recordType + 2);
    t.name = item.name;
    t.bytes = MakeThreadRecord(t.recordType, t.id, t.parentId, t.name);
    t.recordLength = quint32(t.bytes.size());
    m_store->Append(std::move(t));
}

// An item whose parent is not a folder, or that names the root's parent
// without being the root, goes into the lost-items folder.
void CatalogCleanUp::MoveOrphans()
{
    for (const auto& owned : m_store->Records()) {
        Record* r = owned.get();
        if (!IsItem(r->recordType) || r->dropped || r->id == kRootFolderId || IsLostItemsFolder(r))
            continue;
        if (r->parentId == kRootParentId || !IsFolder(r->parentId))
            MoveToLostItems(r);
    }
}

// Items no path of folders leads to from the root (their parents name one
// another): the lowest ID of each such group goes into the lost-items folder,
// its subtree with it.
void CatalogCleanUp::MoveUnreachable()
{
    QHash<quint32, QList<quint32>> children;
    QList<quint32> ids;
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
        ids.append(it.key());
        if (it.key() != kRootFolderId)
            children[it.value()->parentId].append(it.key());
    }
    QSet<quint32> reached;
    const auto reach = [&](quint32 top) {
        QList<quint32> pending{top};
        while (!pending.isEmpty()) {
            const quint32 id = pending.takeLast();
            if (!reached.contains(id)) {
                reached.insert(id);
                pending.append(children.value(id));
            }
        }
    };
    reach(kRootFolderId);
    std::sort(ids.begin(), ids.end());
    for (const quint32 id : ids) {
        if (reached.contains(id))
            continue;
        MoveToLostItems(m_items.value(id));
        reach(id);
    }
}

void CatalogCleanUp::Check_UpdateOrphanItems()
{
    m_lostNames.clear();
    for (const Record* r : m_store->m_ParentIndex.values(LostItemsParent()))
        if (IsItem(r->recordType))
            m_lostNames.insert(r->name);
    MoveOrphans();
    MoveUnreachable();
    RemoveDupFilenameIfAvail();
    RenewThreadsOfMoved();
}

// In every folder, of the items of one name the one with the highest ID (the
// newest) stays; the others go into the lost-items folder under a free name.
void CatalogCleanUp::RemoveDupFilenameIfAvail()
{
    const QList<quint32> parents = m_store->m_ParentIndex.uniqueKeys();
    for (const quint32 parent : parents)
        RemoveDupFile(parent);
}

void CatalogCleanUp::RemoveDupFile(quint32 parentId)
{
    std::map<QString, std::vector<Record*>, NameLess> groups(NameLess{m_hfsx});
    for (Record* r : m_store->m_ParentIndex.values(parentId))
        if (IsItem(r->recordType) && !r->dropped)
            groups[r->name].push_back(r);
    for (auto& group : groups) {
        std::vector<Record*>& same = group.second;
        if (same.size() < 2)
            continue;
        std::sort(same.begin(), same.end(), [](const Record* a, const Record* b) { return a->id > b->id; });
        for (size_t i = 1; i < same.size(); ++i)
            MoveToLostItems(same[i]);
    }
}

// A moved item's thread follows it; one that would carry an old name is made anew.
void CatalogCleanUp::RenewThreadsOfMoved()
{
    std::vector<const Record*> renamed;
    for (const auto& owned : m_store->Records()) {
        Record* t = owned.get();
        const Record* item = IsItem(t->recordType) ? nullptr : ItemOf(t->id);
        if (!item || !item->moved)
            continue;
        if (t->name != item->name) {
            Drop(t);
            renamed.push_back(item);
        } else if (t->parentId != item->parentId) {
            m_store->m_ParentIndex.remove(t->parentId, t);
            t->parentId = item->parentId;
            m_store->m_ParentIndex.insert(t->parentId, t);
        }
    }
    m_store->FreeDropped();
    for (const Record* item : renamed)
        MakeThread(*item);
}

void CatalogCleanUp::Finish(quint32 nextCatalogId)
{
    // An item dropped for its key is lost only where no other record of its ID stands in for it.
    for (const auto& lost : m_keyLostItems)
        if (!ItemOf(lost.first))
            m_counts->keysLost.append(lost.second);
    m_store->m_LowIdList.clear();
    for (auto it = m_store->m_LowIdSet.cbegin(); it != m_store->m_LowIdSet.cend(); ++it)
        if (it.value() != 0 && ItemOf(it.value()))
            m_store->m_LowIdList.append(qint64(it.value()));
    // The lost-items folder's ID is taken only when the tree build writes it.
    quint64 next = nextCatalogId;
    for (const auto& r : m_store->Records())
        if (!IsLostItemsFolder(r.get()))
            next = std::max<quint64>(next, quint64(r->id) + 1);
    m_store->nextCatalogID = quint32(std::min<quint64>(next, 0xFFFFFFFFu));
}
