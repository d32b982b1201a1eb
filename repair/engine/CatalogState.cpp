#include "repair/engine/CatalogState.h"

#include "common/ByteOrder.h"
#include "common/HfsCatalogNode.h"
#include "repair/engine/CatalogNameOrder.h"

#include <QFile>
#include <QHash>
#include <QPair>
#include <QSet>

#include <algorithm>
#include <functional>

namespace {

constexpr quint32 kRootParentId = 1;
constexpr quint32 kRootFolderId = 2;
constexpr int kValenceAt = 4;          // of a folder record's body
constexpr int kDataSizeAt = 88;        // of a file record's body: the data fork's logical size
constexpr int kResourceSizeAt = 168;   // the resource fork's
constexpr quint32 kDescriptorBytes = 14;
constexpr int kHeaderRecordsAt = 10;   // of a node: its record count
constexpr int kLeafRecordsAt = 20;     // of the header node
constexpr int kNodeSizeAt = 32;        // of the header node
constexpr int kTotalNodesAt = 36;      // of the header node
constexpr quint32 kTreeHeaderBytes = 40;
constexpr quint32 kLeastRecordBytes = 20;   // a thread of a one-unit name, with its offset
constexpr quint64 kMostReserved = 1u << 20;

// The path of each folder ID from the root, worked out once per folder. A
// folder the chain of parents cannot bring to the root is named by its ID.
class FolderPaths
{
public:
    explicit FolderPaths(const QHash<quint32, QPair<QString, quint32>>& folders) : m_folders(folders) {}

    QString Of(quint32 id)
    {
        std::vector<quint32> chain;
        QSet<quint32> seen;
        QString base;
        for (;;) {
            if (id == kRootFolderId)
                break;
            if (const auto known = m_paths.constFind(id); known != m_paths.cend()) {
                base = *known;
                break;
            }
            const auto folder = m_folders.constFind(id);
            if (folder == m_folders.cend() || seen.contains(id)) {
                base = QStringLiteral("(folder %1)").arg(id);
                m_paths.insert(id, base);
                break;
            }
            seen.insert(id);
            chain.push_back(id);
            id = folder->second;
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const QString& name = m_folders.value(*it).first;
            base = base.isEmpty() ? name : base + QLatin1Char('/') + name;
            m_paths.insert(*it, base);
        }
        return base;
    }

private:
    const QHash<quint32, QPair<QString, quint32>>& m_folders;   // ID -> name and parent ID
    QHash<quint32, QString> m_paths;
};

} // namespace

void CatalogState::AddRecord(const CatalogRecord& r, quint32 node)
{
    if (m_entries) {
        m_at.clear();
        m_folders.clear();
        m_entries.reset();
    }
    m_readings.reset();
    ++m_records;
    if (r.type >= 3) {
        m_items.push_back({r.name, 0, 0, r.id, r.threadParentId, 0, node, r.type});
        return;
    }
    const bool file = r.type == 2;
    m_items.push_back({r.name, file ? ReadBE64(r.data + kDataSizeAt) : 0, file ? ReadBE64(r.data + kResourceSizeAt) : 0,
                       r.id, r.parentId, file ? 0 : ReadBE32(r.data + kValenceAt), node, r.type});
}

void CatalogState::AddHeaderNode(const unsigned char* node, quint32 nodeSize)
{
    if (nodeSize >= kTreeHeaderBytes && node[8] == 1 && node[9] == 0 && ReadBE16(node + kHeaderRecordsAt) == 3
        && ReadBE16(node + kNodeSizeAt) == nodeSize) {
        m_headerLeafRecords = ReadBE32(node + kLeafRecordsAt);
        // Room for what it counts, as far as the tree's nodes can hold them.
        const quint64 fit = quint64(ReadBE32(node + kTotalNodesAt)) * (nodeSize / kLeastRecordBytes);
        m_items.reserve(size_t(std::min<quint64>({*m_headerLeafRecords, fit, kMostReserved})));
    }
}

void CatalogState::AddIndexNode(const unsigned char* node, quint32 nodeSize)
{
    if (nodeSize < kTreeHeaderBytes || node[8] != 0)
        return;
    const quint32 count = ReadBE16(node + kHeaderRecordsAt);
    if (kDescriptorBytes + 2 * (count + 1) > nodeSize)
        return;
    const quint32 tableStart = nodeSize - 2 * (count + 1);
    for (quint32 i = 0; i < count; ++i) {
        const quint32 at = ReadBE16(node + nodeSize - 2 * (i + 1));
        if (at < kDescriptorBytes || at + 8 > tableStart)
            continue;
        const quint32 keyLength = ReadBE16(node + at);
        const quint32 units = ReadBE16(node + at + 6);
        if (keyLength != 6 + 2 * units || units > CatalogLeafNode::kMaxNameLength || at + 2 + keyLength + 4 > tableStart)
            continue;
        QString name(int(units), Qt::Uninitialized);
        for (quint32 u = 0; u < units; ++u)
            name[int(u)] = QChar(ReadBE16(node + at + 8 + 2 * u));
        m_indexKeys.push_back({ReadBE32(node + at + 2 + keyLength), ReadBE32(node + at + 2), name});
    }
}

void CatalogState::Clear()
{
    m_items.clear();
    m_indexKeys.clear();
    m_headerLeafRecords.reset();
    m_records = 0;
    m_rootValence.reset();
    m_readings.reset();
    m_at.clear();
    m_folders.clear();
    m_entries.reset();
}

const std::deque<CatalogState::Entry>& CatalogState::Entries() const
{
    if (!m_entries) {
        BuildEntries();
        std::vector<Item>().swap(m_items);
        std::vector<IndexKey>().swap(m_indexKeys);
    }
    return *m_entries;
}

std::optional<quint32> CatalogState::FolderOf(const QString& folderPath) const
{
    Entries();
    const auto found = m_folders.constFind(folderPath);
    return found == m_folders.cend() ? std::nullopt : std::optional<quint32>(*found);
}

std::optional<size_t> CatalogState::EntryAt(quint32 folder, QStringView name, quint16 kind) const
{
    Entries();
    const auto found = m_at.constFind(Place{name, folder, kind});
    return found == m_at.cend() ? std::nullopt : std::optional<size_t>(*found);
}

// A key sorts between its leaf's neighbours; a thread's key is its item's ID
// and no name. `parentId` and `name` are the key read at `at`, or another
// reading of it.
bool CatalogState::KeyInOrder(size_t at, quint32 parentId, const QString& name) const
{
    const auto key = [this](size_t i) {
        const Item& item = m_items[i];
        return item.type >= 3 ? qMakePair(item.id, QString()) : qMakePair(item.parentId, item.name);
    };
    const quint8 order = m_binaryNames ? kBinaryCompare : kCaseFoldingCompare;
    for (const size_t other : {at - 1, at + 1}) {
        if (other >= m_items.size() || m_items[other].node != m_items[at].node || m_items[other].passedOver)
            continue;
        const auto [otherParent, otherName] = key(other);
        const int c = CompareCatalogKeys(parentId, name, otherParent, otherName, order);
        if (other < at ? c <= 0 : c >= 0)
            return false;
    }
    return true;
}

// A key first in its leaf is the one an index node gives that leaf.
bool CatalogState::KeyIndexed(size_t at, quint32 parentId, const QString& name) const
{
    if (at > 0 && m_items[at - 1].node == m_items[at].node)
        return false;
    const quint8 order = m_binaryNames ? kBinaryCompare : kCaseFoldingCompare;
    return std::any_of(m_indexKeys.cbegin(), m_indexKeys.cend(), [&](const IndexKey& k) {
        return k.child == m_items[at].node && CompareCatalogKeys(k.parentId, k.name, parentId, name, order) == 0;
    });
}

// Which readings of each pair another item holds as its key, its own thread
// agreeing: first the record's, then the thread's.
void CatalogState::MarkTakenKeys(const std::vector<TwoReadings>& pairs, std::vector<std::pair<bool, bool>>* taken,
                                 const std::vector<std::pair<quint32, size_t>>& threads) const
{
    QMultiHash<quint32, std::pair<size_t, bool>> wanted;   // parent ID -> the pair, whether the thread's reading
    for (size_t k = 0; k < pairs.size(); ++k) {
        wanted.insert(pairs[k].recordParentId, {k, false});
        wanted.insert(pairs[k].threadParentId, {k, true});
    }
    const quint8 order = m_binaryNames ? kBinaryCompare : kCaseFoldingCompare;
    for (const Item& i : m_items) {
        if (i.type != 1 && i.type != 2)
            continue;
        for (auto w = wanted.constFind(i.parentId); w != wanted.cend() && w.key() == i.parentId; ++w) {
            const TwoReadings& p = pairs[w->first];
            if (i.id == p.id || finderSortWithLocale(i.name, w->second ? p.threadName : p.recordName, order) != 0)
                continue;
            const auto t = std::lower_bound(threads.cbegin(), threads.cend(), std::make_pair(i.id, size_t(0)));
            const bool vouched = t != threads.cend() && t->first == i.id && m_items[t->second].type == i.type + 2
                              && m_items[t->second].parentId == i.parentId && m_items[t->second].name == i.name;
            if (vouched)
                (w->second ? (*taken)[w->first].second : (*taken)[w->first].first) = true;
        }
    }
}

const std::vector<TwoReadings>& CatalogState::Readings() const
{
    if (!m_readings)
        ReconcileWithThreads();
    return *m_readings;
}

// A record and its thread that name two places: a reader finds the item by
// the record, but the volume may tell which of the two was garbled. A parent
// that names no folder was. Else a reading fits where its key sorts between
// the record's leaf neighbours, no other item holds its key with its
// thread's word, the folders' valences count the item where it puts it
// (where the two name different folders), and no index node gives the other
// reading alone as the leaf's first key. Where only one reading fits, it is
// the item's; else nothing tells, and the record's stays, as a reader finds it.
void CatalogState::ReconcileWithThreads() const
{
    std::vector<std::pair<quint32, size_t>> threads;   // by ID
    std::vector<quint32> folders;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].type >= 3)
            threads.emplace_back(m_items[i].id, i);
        if (m_items[i].type == 1 || m_items[i].type == 3)
            folders.push_back(m_items[i].id);
    }
    std::sort(threads.begin(), threads.end());
    std::sort(folders.begin(), folders.end());
    const auto isFolder = [&folders](quint32 id) {
        return id == kRootFolderId || std::binary_search(folders.cbegin(), folders.cend(), id);
    };
    std::vector<TwoReadings>& pairs = m_readings.emplace();
    std::vector<std::pair<size_t, size_t>> at;   // each pair's record and thread
    for (size_t i = 0; i < m_items.size(); ++i) {
        const Item& r = m_items[i];
        if (r.type != 1 && r.type != 2)
            continue;
        const auto t = std::lower_bound(threads.cbegin(), threads.cend(), std::make_pair(r.id, size_t(0)));
        if (t == threads.cend() || t->first != r.id)
            continue;
        const Item& thread = m_items[t->second];
        if (thread.type != r.type + 2 || (thread.parentId == r.parentId && thread.name == r.name))
            continue;
        pairs.push_back({r.id, r.type, r.parentId, r.name, thread.parentId, thread.name, TwoReadings::Unsettled});
        at.emplace_back(i, t->second);
    }
    if (pairs.empty())
        return;
    std::vector<std::pair<bool, bool>> taken(pairs.size());
    MarkTakenKeys(pairs, &taken, threads);
    // The items each folder of a pair holds by their keys, and what its record counts.
    QHash<quint32, std::pair<quint32, std::optional<quint32>>> held;
    for (const TwoReadings& p : pairs)
        if (p.recordParentId != p.threadParentId) {
            held.insert(p.recordParentId, {});
            held.insert(p.threadParentId, {});
        }
    for (const Item& i : m_items) {
        if (i.type != 1 && i.type != 2)
            continue;
        if (const auto h = held.find(i.parentId); h != held.end())
            ++h->first;
        if (const auto h = held.find(i.id); h != held.end() && i.type == 1 && !h->second)
            h->second = i.valence;
    }
    const auto counted = [&held](quint32 id, int more) {
        const auto& [items, valence] = held.value(id);
        return valence && qint64(items) + more == qint64(*valence);
    };
    for (size_t k = 0; k < pairs.size(); ++k) {
        TwoReadings& p = pairs[k];
        // A parent that names no folder was garbled, whatever else fits.
        const bool recordFolder = isFolder(p.recordParentId);
        if (recordFolder != isFolder(p.threadParentId)) {
            p.verdict = recordFolder ? TwoReadings::Record : TwoReadings::Thread;
            continue;
        }
        const bool moved = p.recordParentId != p.threadParentId;
        // Valences that count the item under one reading alone tell; else they say nothing.
        bool recordCounted = !moved || (counted(p.recordParentId, 0) && counted(p.threadParentId, 0));
        bool threadCounted = !moved || (counted(p.recordParentId, -1) && counted(p.threadParentId, 1));
        if (!recordCounted && !threadCounted)
            recordCounted = threadCounted = true;
        // An index key that gives one reading alone tells.
        const bool recordIndexed = KeyIndexed(at[k].first, p.recordParentId, p.recordName);
        const bool threadIndexed = KeyIndexed(at[k].first, p.threadParentId, p.threadName);
        const bool recordFits = !taken[k].first && recordCounted && (recordIndexed || !threadIndexed)
                             && KeyInOrder(at[k].first, p.recordParentId, p.recordName);
        const bool threadFits = !taken[k].second && threadCounted && (threadIndexed || !recordIndexed)
                             && KeyInOrder(at[k].first, p.threadParentId, p.threadName);
        p.verdict = recordFits == threadFits ? TwoReadings::Unsettled
                  : threadFits               ? TwoReadings::Thread
                                             : TwoReadings::Record;
    }
    for (size_t k = 0; k < pairs.size(); ++k) {
        if (pairs[k].verdict == TwoReadings::Thread) {
            m_items[at[k].first].parentId = pairs[k].threadParentId;
            m_items[at[k].first].name = pairs[k].threadName;
        } else {
            m_items[at[k].second].passedOver = true;
        }
    }
}

void CatalogState::BuildEntries() const
{
    Readings();
    // A folder's record names it before its thread does.
    QHash<quint32, QPair<QString, quint32>> folders;
    for (quint16 type : {quint16(1), quint16(3)})
        for (const Item& i : m_items)
            if (i.type == type && !folders.contains(i.id))
                folders.insert(i.id, qMakePair(i.name, i.parentId));
    FolderPaths paths(folders);
    // Every live item has a thread: a record no thread names is a leftover
    // (a deleted item's, in a node no map tells free) or lost its thread,
    // which the rebuild makes anew; either way nothing a reader could lose.
    // Sorted IDs, not a set: the threads come in nearly sorted, and no node per ID.
    std::vector<quint32> threaded;
    threaded.reserve(m_items.size() / 2 + 1);
    for (const Item& i : m_items) {
        if (i.type >= 3)
            threaded.push_back(i.id);
        if (i.type == 1 && i.id == kRootFolderId && !m_rootValence)
            m_rootValence = i.valence;
    }
    std::sort(threaded.begin(), threaded.end());
    std::deque<Entry>& entries = m_entries.emplace();
    m_at.clear();
    m_folders.clear();
    m_at.reserve(int(m_items.size() / 2 + 1));
    // Each folder's path is worked out and hashed once, by the first item in it.
    std::vector<QString> folderPaths;          // by number
    QHash<quint32, quint32> folderOfParent;   // parent ID -> number of its path
    // A leaf lists a folder's items together: the last parent is most often the next one's.
    struct {
        quint32 parentId = 0;
        quint32 number = 0;
        bool set = false;
    } last;
    const auto folderOf = [&](quint32 parentId) {
        if (last.set && last.parentId == parentId)
            return last.number;
        auto known = folderOfParent.constFind(parentId);
        if (known == folderOfParent.cend()) {
            const QString path = paths.Of(parentId);
            auto number = m_folders.constFind(path);
            if (number == m_folders.cend()) {
                number = m_folders.insert(path, quint32(folderPaths.size()));
                folderPaths.push_back(path);
            }
            known = folderOfParent.insert(parentId, *number);
        }
        last = {parentId, *known, true};
        return *known;
    };
    // Records first, so a thread joins the item of its path where it has one.
    for (bool records : {true, false}) {
        for (const Item& i : m_items) {
            if (i.passedOver || (i.type <= 2) != records || i.id == kRootFolderId || i.parentId == kRootParentId
                || (records && !std::binary_search(threaded.cbegin(), threaded.cend(), i.id)))
                continue;
            const quint16 kind = records ? i.type : quint16(i.type - 2);
            const quint32 folder = folderOf(i.parentId);
            // One probe: a new key views the item's name, whose text the new
            // entry's name shares, so it stays valid once the items are gone.
            const qsizetype before = m_at.size();
            size_t& slot = m_at[Place{i.name, folder, kind}];
            if (m_at.size() != before) {
                entries.push_back({folderPaths[folder], i.name, i.parentId, kind, {}, false, {}, false, 0});
                slot = entries.size() - 1;
            }
            Entry& e = entries[slot];
            if (!records && !e.threaded) {
                e.threaded = true;
                e.ids.clear();
            }
            if (!e.ids.contains(i.id))
                e.ids << i.id;
            if (records) {
                if (!e.recorded)
                    e.valence = i.valence;
                e.recorded = true;
                if (kind == 2)
                    e.sizes << qMakePair(i.dataSize, i.resourceSize);
            }
        }
    }
}

namespace {

// Calls `record` with each record of type `folders` (1) or of both types of
// items (1 and 2) of a tree file this program wrote, the root's aside; the
// others are passed over by their type alone.
void ForEachTreeRecord(const QString& path, bool folders, const std::function<void(const CatalogRecord&)>& record)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray header = file.read(kTreeHeaderBytes);
    const quint32 nodeSize = header.size() == int(kTreeHeaderBytes)
        ? ReadBE16(reinterpret_cast<const unsigned char*>(header.constData()) + kNodeSizeAt) : 0;
    if (nodeSize < kTreeHeaderBytes || !file.seek(nodeSize))
        return;
    QByteArray bytes(int(nodeSize), '\0');
    const auto* node = reinterpret_cast<const unsigned char*>(bytes.constData());
    while (file.read(bytes.data(), nodeSize) == qint64(nodeSize)) {
        const CatalogLeafNode leaf(node, nodeSize, false);
        if (!leaf.IsLeaf() || kDescriptorBytes + 2 * (quint32(leaf.RecordCount()) + 1) > nodeSize)
            continue;
        for (quint16 i = 0; i < leaf.RecordCount(); ++i) {
            const quint32 at = ReadBE16(node + nodeSize - 2 * (i + 1));
            const quint32 typeAt = at + 2 + (at + 2 <= nodeSize ? ReadBE16(node + at) : 0);
            const quint16 type = typeAt + 2 <= nodeSize ? ReadBE16(node + typeAt) : 0;
            CatalogRecord r;
            if ((type == 1 || (type == 2 && !folders)) && leaf.Read(i, &r) == CatalogLeafNode::kRecord
                && r.id != kRootFolderId && r.parentId != kRootParentId)
                record(r);
        }
    }
}

// A record of the new tree that an item of the damaged catalog meets: its ID
// and forks' sizes. One per way of meeting for every item: kept small.
struct Met {
    QPair<quint64, quint64> size;
    quint32 id = 0;
    bool found = false;

    // The first record met; true when it was this one.
    bool Take(const CatalogRecord& r)
    {
        if (found)
            return false;
        found = true;
        id = r.id;
        if (r.type == 2)
            size = qMakePair(ReadBE64(r.data + kDataSizeAt), ReadBE64(r.data + kResourceSizeAt));
        return true;
    }
};

// What the new tree holds of one item of the damaged catalog: a record at its
// path, one of its IDs under its folder and name, one of its IDs elsewhere.
struct Meeting {
    Met atPath, inPlace, elsewhere;
};

// Where the record met elsewhere stands: kept only for the few items met there.
struct MetElsewhere {
    QString name;
    quint32 parentId = 0;
};

// Each ID of the damaged catalog's entries with the position of its entry,
// ordered by ID, then by position.
using EntriesById = std::vector<std::pair<quint32, size_t>>;

EntriesById IndexById(const std::deque<CatalogState::Entry>& was)
{
    EntriesById byId;
    byId.reserve(was.size());
    for (size_t i = 0; i < was.size(); ++i)
        for (quint32 id : was[i].ids)
            byId.emplace_back(id, i);
    std::sort(byId.begin(), byId.end());
    return byId;
}

// The positions of the entries of one ID.
std::pair<EntriesById::const_iterator, EntriesById::const_iterator> EntriesOf(const EntriesById& byId, quint32 id)
{
    const auto first = std::lower_bound(byId.cbegin(), byId.cend(), id,
                                        [](const std::pair<quint32, size_t>& e, quint32 v) { return e.first < v; });
    auto end = first;
    while (end != byId.cend() && end->first == id)
        ++end;
    return {first, end};
}

// The path, with a trailing "/", of a folder of the damaged catalog by its
// ID; empty for the root; named by its ID where no folder of it was read.
// Of several folder entries of one ID, the last one listed names it.
QString FolderOf(const std::deque<CatalogState::Entry>& was, const EntriesById& byId, quint32 id)
{
    if (id == kRootFolderId)
        return QString();
    const auto [first, end] = EntriesOf(byId, id);
    for (auto it = end; it != first;) {
        --it;
        if (was[it->second].kind == 1)
            return was[it->second].Path() + QLatin1Char('/');
    }
    return QStringLiteral("(folder %1)/").arg(id);
}

// What each witness says is missing, in order: the lower median is what they
// corroborate, and what the upper one says beyond it may be missing where
// they split evenly. One count garbled either way, among several that agree,
// changes nothing.
std::pair<quint64, quint64> Corroborated(std::vector<quint64> missing)
{
    if (missing.empty())
        return {0, 0};
    std::sort(missing.begin(), missing.end());
    return {missing[(missing.size() - 1) / 2], missing[missing.size() / 2]};
}

} // namespace

CatalogComparison CompareCatalogs(const CatalogState& damaged, const QString& treeFile,
                                  const QList<quint64>& headerItems, quint32 madeId, const QList<KeyLost>& keysLost)
{
    const std::deque<CatalogState::Entry>& was = damaged.Entries();
    const EntriesById byId = IndexById(was);
    // The new tree holds a record for each of its folders: their paths first.
    QHash<quint32, QPair<QString, quint32>> folders;
    ForEachTreeRecord(treeFile, true, [&](const CatalogRecord& r) { folders.insert(r.id, qMakePair(r.name, r.parentId)); });
    FolderPaths paths(folders);
    std::vector<Meeting> met(was.size());
    QHash<size_t, MetElsewhere> elsewhere;   // entry position -> the record met elsewhere
    QHash<quint32, quint32> heldAfter;   // folder ID -> items the new tree holds in it
    // The tree lists a folder's items together: its path is looked up once
    // for each run of them.
    struct {
        quint32 id = 0;
        QString path;
        std::optional<quint32> number;   // of the damaged catalog's folder of that path
        quint32 held = 0;
    } folder;
    // Items of one path under several IDs are as many items.
    quint64 known = byId.size();
    // A record no item of the damaged catalog accounts for, at its path or by
    // one of its IDs, is one more item the volume holds.
    ForEachTreeRecord(treeFile, false, [&](const CatalogRecord& r) {
        if (folder.held == 0 || r.parentId != folder.id) {
            if (folder.held > 0)
                heldAfter[folder.id] += folder.held;
            folder.id = r.parentId;
            folder.path = paths.Of(r.parentId);
            folder.number = damaged.FolderOf(folder.path);
            folder.held = 0;
        }
        if (r.id != madeId)
            ++folder.held;
        bool accounted = false;
        // The item at its path is most often one of its ID: no lookup by name then.
        std::optional<size_t> atPath;
        const auto [first, end] = EntriesOf(byId, r.id);
        for (auto it = first; it != end; ++it) {
            accounted = true;
            const CatalogState::Entry& e = was[it->second];
            if (e.kind != r.type)
                continue;
            const bool named = e.name == r.name;
            if (named && e.parentId == r.parentId)
                met[it->second].inPlace.Take(r);
            else if (met[it->second].elsewhere.Take(r))
                elsewhere.insert(it->second, {r.name, r.parentId});
            if (named && folder.number && e.folder == folder.path)
                atPath = it->second;
        }
        if (!atPath && folder.number)
            atPath = damaged.EntryAt(*folder.number, r.name, r.type);
        if (atPath) {
            met[*atPath].atPath.Take(r);
            accounted = true;
        }
        if (!accounted && r.id != madeId)
            ++known;
    });
    if (folder.held > 0)
        heldAfter[folder.id] += folder.held;

    // Items of two readings that nothing tells apart: kept where their
    // records put them, named with where their threads do.
    QHash<size_t, QString> keptAs;   // entry position -> its thread's path
    for (const TwoReadings& p : damaged.Readings()) {
        if (p.verdict != TwoReadings::Unsettled)
            continue;
        const auto [first, end] = EntriesOf(byId, p.id);
        for (auto it = first; it != end; ++it)
            if (was[it->second].kind == p.kind)
                keptAs.insert(it->second, FolderOf(was, byId, p.threadParentId) + p.threadName);
    }

    // A file that holds none of the sizes it had lost data.
    const auto dataLoss = [](const CatalogState::Entry& e, const Met& is) -> std::optional<LossKind> {
        if (!e.recorded || e.kind != 2 || e.sizes.contains(is.size))
            return std::nullopt;
        return is.size.first == 0 && is.size.second == 0 ? LossKind::Emptied : LossKind::Cut;
    };
    // Only the lost-items folder holds moved items; another place is the item's own.
    const auto placed = [&](const CatalogState::Entry& e, const MetElsewhere& is) -> ItemLoss {
        const QString folderNow = paths.Of(is.parentId);
        const QString now = folderNow.isEmpty() ? is.name : folderNow + QLatin1Char('/') + is.name;
        const LossKind kind = madeId != 0 && is.parentId == madeId ? LossKind::Moved
                            : is.parentId == e.parentId            ? LossKind::Renamed
                                                                   : LossKind::PlacedElsewhere;
        return {e.Path(), kind, now};
    };
    CatalogComparison out;
    for (size_t i = 0; i < was.size(); ++i) {
        const CatalogState::Entry& e = was[i];
        // A folder the damaged catalog lost leaves its items without a path
        // there; one that is back under that same folder and name did not move.
        const Met& is = met[i].atPath.found ? met[i].atPath : met[i].inPlace;
        if (!is.found) {
            const Met& moved = met[i].elsewhere;
            const std::optional<LossKind> lost = moved.found ? dataLoss(e, moved) : std::nullopt;
            if (lost)
                out.losses.append({e.Path(), *lost});
            else if (moved.found)
                out.losses.append(placed(e, elsewhere.value(i)));
            else
                out.losses.append({e.Path(), LossKind::NotPutBack});
        } else if (const std::optional<LossKind> lost = dataLoss(e, is)) {
            out.losses.append({e.Path(), *lost});
        } else if (!e.ids.contains(is.id)) {
            out.losses.append({e.Path(), LossKind::NewId});
        } else if (const auto kept = keptAs.constFind(i); kept != keptAs.cend()) {
            out.losses.append({e.Path(), LossKind::KeptAs, *kept});
        }
    }

    quint64 nameless = 0;
    for (const KeyLost& k : keysLost) {
        if (k.name.isEmpty()) {
            ++nameless;
            continue;
        }
        out.losses.append({FolderOf(was, byId, k.parentId) + k.name, LossKind::NotPutBack});
        ++known;
    }

    // Each folder's items its record counts beyond those found in it, before
    // or after the rebuild.
    QHash<quint32, quint32> heldBefore;   // folder ID -> items found in it
    for (const CatalogState::Entry& e : was)
        ++heldBefore[e.parentId];
    std::vector<std::pair<QString, quint32>> gaps;   // folder path -> items missing there
    quint64 inGaps = 0;
    const auto gap = [&](quint32 id, quint32 valence, const QString& path) {
        const quint32 found = std::max(heldBefore.value(id), heldAfter.value(id));
        if (valence > found) {
            gaps.emplace_back(path, valence - found);
            inGaps += valence - found;
        }
    };
    if (const std::optional<quint32> root = damaged.RootValence())
        gap(kRootFolderId, *root, QString());
    for (const CatalogState::Entry& e : was)
        if (e.kind == 1 && e.recorded)
            gap(e.ids.value(0), e.valence, e.Path());

    std::vector<quint64> missing{inGaps};
    // Two header copies that agree are one count written twice, not two witnesses.
    const bool copies = headerItems.size() == 2 && headerItems.first() == headerItems.last();
    for (const quint64 items : copies ? headerItems.mid(0, 1) : headerItems)
        missing.push_back(items > known ? items - known : 0);
    // Every item has a record and a thread; the root's are no item.
    if (const std::optional<quint32> leafRecords = damaged.HeaderLeafRecords()) {
        const quint64 items = *leafRecords / 2;
        missing.push_back(items > known + 1 ? items - known - 1 : 0);
    }
    const auto [lower, upper] = Corroborated(std::move(missing));
    const quint64 noTrace = std::max(lower, nameless);
    // Where the valences account for all of them, each is named by its folder.
    quint64 named = 0;
    if (inGaps <= noTrace) {
        for (const auto& [path, count] : gaps)
            for (quint32 n = 0; n < count; ++n)
                out.losses.append({path, LossKind::NoTrace});
        named = inGaps;
    } else if (upper > noTrace) {
        // The valences are among the witnesses that say more: their folders are where.
        for (const auto& [path, count] : gaps)
            out.mayBeMissingIn << path;
    }
    out.noTrace = quint32(std::min<quint64>(noTrace - named, 0xFFFFFFFFu));
    out.mayBeMissing = quint32(std::min<quint64>(upper > noTrace ? upper - noTrace : 0, 0xFFFFFFFFu));
    return out;
}
