#include "repair/engine/CatalogCleanUp.h"

#include "repair/engine/CatalogNameOrder.h"

#include <QtEndian>

#include <algorithm>

namespace {

constexpr quint32 kPlantedFolderId = 0x7FFFFFFF;
constexpr quint32 kRootParentId = 1;
constexpr quint32 kRootFolderId = 2;
constexpr quint32 kFirstUserId = 16;          // the IDs below belong to the volume's own files
constexpr int kPlantedFolderIdAt = 50;        // in the folder record's bytes
constexpr int kPlantedThreadIdAt = 2;         // in the thread record's bytes: the key's parent ID
const QString kPrivateData = QString(4, QChar(0)) + QStringLiteral("HFS+ Private Data");

bool IsItem(quint16 type)
{
    return type == 1 || type == 2;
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

CatalogCleanUp::CatalogCleanUp(CatalogRecordStore* store, bool hfsx) : m_store(store), m_hfsx(hfsx)
{
}

void CatalogCleanUp::Run(quint32 nextCatalogId)
{
    WriteOrphanFolderIDInHeaderNode();
    SkipSystemFileAndRemoveFromList();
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

// Every entry of the record's ID leaves the ID index, its own entry the parent
// index; the record is freed after the rule's walk.
void CatalogCleanUp::Drop(Record* r)
{
    if (r->dropped)
        return;
    r->dropped = true;
    m_store->m_IdIndex.remove(r->id);
    m_store->m_ParentIndex.remove(r->parentId, r);
}

void CatalogCleanUp::MoveToLostItems(Record* r)
{
    const quint32 lost = LostItemsParent();
    if (IsLostItemsFolder(r) || r->parentId == lost)
        return;
    m_store->m_ParentIndex.remove(r->parentId, r);
    r->parentId = lost;
    if (r->id < lost && IsItem(r->recordType))
        m_store->m_LowIdSet.insert(r->id, r->id);
    m_store->m_ParentIndex.insert(lost, r);
}

// The lost-items folder's final ID: one above every ID the scan found, kept
// in the planted records (in memory; the volume is not written).
void CatalogCleanUp::WriteOrphanFolderIDInHeaderNode()
{
    quint32 largest = 0;
    for (auto it = m_store->m_IdIndex.keyBegin(); it != m_store->m_IdIndex.keyEnd(); ++it)
        if (*it != kPlantedFolderId)
            largest = std::max(largest, *it);
    quint32 id = largest == 0xFFFFFFFFu ? kFirstUserId : std::max(largest + 1, kFirstUserId);
    while (m_store->m_IdIndex.contains(id))   // no ID above the largest: the lowest free one
        ++id;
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

// The private-data folder keeps its name; the tree build sorts NUL last.
void CatalogCleanUp::SkipSystemFileAndRemoveFromList()
{
    m_store->dwGlobalHFSID = 0;
    for (const auto& r : m_store->Records())
        if (!r->dropped && r->name.startsWith(kPrivateData))
            m_store->dwGlobalHFSID = r->id;
}

void CatalogCleanUp::VerifyAndRemoveRecordIfThreadMissing()
{
    for (const auto& owned : m_store->Records()) {
        Record* r = owned.get();
        if (r->dropped)
            continue;
        const QList<Record*> v = m_store->m_IdIndex.values(r->id);
        if (v.isEmpty())
            continue;
        if (IsItem(r->recordType)) {
            if (std::none_of(v.begin(), v.end(), [](const Record* x) { return !IsItem(x->recordType); }))
                Drop(r);
            continue;
        }
        // A thread: the verdict of the earliest scanned folder or file record.
        bool anyItem = false;
        bool match = false;
        for (const Record* x : v) {
            if (!IsItem(x->recordType))
                continue;
            anyItem = true;
            match = CatalogNamesEqual(x->name, r->name, m_hfsx);
        }
        if (!anyItem || !match)
            Drop(r);
    }
    m_store->FreeDropped();
}

void CatalogCleanUp::MoveOrphans()
{
    for (const auto& owned : m_store->Records()) {
        Record* r = owned.get();
        if (!r->dropped && r->parentId != kRootParentId && m_store->m_IdIndex.count(r->parentId) < 2)
            MoveToLostItems(r);
    }
}

void CatalogCleanUp::Check_UpdateOrphanItems()
{
    MoveOrphans();
    for (const auto& owned : m_store->Records()) {
        Record* r = owned.get();
        if (r->dropped || r->parentId == kRootParentId)
            continue;
        const QList<Record*> v = m_store->m_IdIndex.values(r->id);
        if (v.size() == 2 && v[0]->parentId != 0 && v[1]->parentId != 0 && v[0]->parentId != v[1]->parentId) {
            MoveToLostItems(v[0]);
            MoveToLostItems(v[1]);
        }
    }
    RemoveDupFilenameIfAvail();
    RemoveFileIDifCorrupted();
    RemoveInvalidRecordTypeEntry();
}

// Duplicate names are looked for in every folder.
void CatalogCleanUp::RemoveDupFilenameIfAvail()
{
    MoveOrphans();
    m_byId.clear();
    for (const auto& r : m_store->Records())
        if (!r->dropped)
            m_byId[r->id].push_back(r.get());
    const QList<quint32> parents = m_store->m_ParentIndex.uniqueKeys();
    for (const quint32 parent : parents)
        RemoveDupFile(parent);
    m_byId.clear();
    m_store->FreeDropped();
}

// Of each group of records with one name under `parentId` (an item and its
// thread count twice), the two with the highest IDs stay.
void CatalogCleanUp::RemoveDupFile(quint32 parentId)
{
    const quint8 compareType = KeyCompareType(m_hfsx);
    const auto before = [compareType](const QString& a, const QString& b) {
        return finderSortWithLocale(a, b, compareType) < 0;
    };
    std::map<QString, std::vector<quint32>, decltype(before)> groups(before);
    const QList<Record*> children = m_store->m_ParentIndex.values(parentId);
    for (const Record* r : children)
        groups[r->name].push_back(r->id);
    std::vector<quint32> marks;
    for (auto& group : groups) {
        std::vector<quint32>& ids = group.second;
        if (ids.size() <= 2)
            continue;
        std::sort(ids.begin(), ids.end());
        marks.insert(marks.end(), ids.begin(), ids.end() - 2);
    }
    std::sort(marks.begin(), marks.end());
    for (const quint32 id : marks) {
        auto found = m_byId.find(id);
        if (found == m_byId.end())
            continue;
        std::vector<Record*>& carriers = found->second;
        const auto first = std::find_if(carriers.begin(), carriers.end(), [](const Record* r) { return !r->dropped; });
        if (first != carriers.end())
            Drop(*first);
    }
}

// An ID on more than two records: the first of them goes (and the ID's index entries with it).
void CatalogCleanUp::RemoveFileIDifCorrupted()
{
    for (const auto& r : m_store->Records())
        if (!r->dropped && m_store->m_IdIndex.count(r->id) > 2)
            Drop(r.get());
    m_store->FreeDropped();
}

// A folder stays with a folder thread, a file with a file thread; nothing else stays.
void CatalogCleanUp::RemoveInvalidRecordTypeEntry()
{
    for (const auto& owned : m_store->Records()) {
        Record* r = owned.get();
        if (r->dropped)
            continue;
        const QList<Record*> v = m_store->m_IdIndex.values(r->id);
        if (v.isEmpty()) {
            Drop(r);
            continue;
        }
        const auto item = std::find_if(v.begin(), v.end(), [](const Record* x) { return IsItem(x->recordType); });
        const quint16 a = item != v.end() ? (*item)->recordType : v.last()->recordType;
        const auto has = [&v](quint16 type) {
            return std::any_of(v.begin(), v.end(), [type](const Record* x) { return x->recordType == type; });
        };
        if (!((a == 1 && has(3)) || (a == 2 && has(4))))
            Drop(r);
    }
    m_store->FreeDropped();
}

void CatalogCleanUp::Finish(quint32 nextCatalogId)
{
    m_store->m_LowIdList.clear();
    for (auto it = m_store->m_LowIdSet.cbegin(); it != m_store->m_LowIdSet.cend(); ++it)
        if (it.value() != 0)
            m_store->m_LowIdList.append(qint64(it.value()));
    quint64 next = nextCatalogId;
    for (const auto& r : m_store->Records())
        next = std::max<quint64>(next, quint64(r->id) + 1);
    m_store->nextCatalogID = quint32(std::min<quint64>(next, 0xFFFFFFFFu));
}
