#include "repair/engine/CatalogState.h"

#include "common/ByteOrder.h"
#include "common/HfsCatalogNode.h"
#include "repair/engine/CatalogListedRecords.h"

#include <QFile>
#include <QHash>
#include <QPair>
#include <QSet>

#include <algorithm>

namespace {

constexpr quint32 kRootParentId = 1;
constexpr quint32 kRootFolderId = 2;
constexpr int kValenceAt = 4;          // of a folder record's body
constexpr int kDataSizeAt = 88;        // of a file record's body: the data fork's logical size
constexpr int kResourceSizeAt = 168;   // the resource fork's
constexpr int kHeaderRecordsAt = 10;   // of a node: its record count
constexpr int kLeafRecordsAt = 20;     // of the header node
constexpr int kNodeSizeAt = 32;        // of the header node
constexpr quint32 kTreeHeaderBytes = 38;

using Key = QPair<QString, quint16>;   // path and kind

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

void CatalogState::AddNode(const unsigned char* node, quint32 nodeSize, quint32 nodeNumber)
{
    m_entries.reset();
    if (nodeNumber == 0) {
        if (nodeSize >= kTreeHeaderBytes && node[8] == 1 && node[9] == 0 && ReadBE16(node + kHeaderRecordsAt) == 3
            && ReadBE16(node + kNodeSizeAt) == nodeSize)
            m_headerLeafRecords = ReadBE32(node + kLeafRecordsAt);
        return;
    }
    ForEachListedRecord(node, nodeSize, [this](const CatalogRecord& r) {
        ++m_listed;
        if (r.type >= 3) {
            m_items.push_back({r.type, r.id, r.threadParentId, r.name, 0, 0, 0});
            return;
        }
        const bool file = r.type == 2;
        m_items.push_back({r.type, r.id, r.parentId, r.name, file ? ReadBE64(r.data + kDataSizeAt) : 0,
                           file ? ReadBE64(r.data + kResourceSizeAt) : 0, file ? 0 : ReadBE32(r.data + kValenceAt)});
    });
}

CatalogState CatalogState::OfTreeFile(const QString& path)
{
    CatalogState state;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return state;
    const QByteArray header = file.read(kTreeHeaderBytes);
    const quint32 nodeSize = header.size() == int(kTreeHeaderBytes)
        ? ReadBE16(reinterpret_cast<const unsigned char*>(header.constData()) + kNodeSizeAt) : 0;
    if (nodeSize < kTreeHeaderBytes || !file.seek(nodeSize))
        return state;
    QByteArray node(int(nodeSize), '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(node.data());
    for (quint32 n = 1; file.read(node.data(), nodeSize) == qint64(nodeSize); ++n)
        state.AddNode(bytes, nodeSize, n);
    return state;
}

void CatalogState::Clear()
{
    m_items.clear();
    m_headerLeafRecords.reset();
    m_listed = 0;
    m_entries.reset();
}

const std::vector<CatalogState::Entry>& CatalogState::Entries() const
{
    if (!m_entries)
        m_entries = BuildEntries();
    return *m_entries;
}

std::vector<CatalogState::Entry> CatalogState::BuildEntries() const
{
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
    QSet<quint32> threaded;
    for (const Item& i : m_items)
        if (i.type >= 3)
            threaded.insert(i.id);
    std::vector<Entry> entries;
    QHash<Key, size_t> at;
    at.reserve(int(m_items.size()));
    // Records first, so a thread joins the item of its path where it has one.
    for (bool records : {true, false}) {
        for (const Item& i : m_items) {
            if ((i.type <= 2) != records || i.id == kRootFolderId || i.parentId == kRootParentId
                || (records && !threaded.contains(i.id)))
                continue;
            const quint16 kind = records ? i.type : quint16(i.type - 2);
            const QString folder = paths.Of(i.parentId);
            const Key key(folder.isEmpty() ? i.name : folder + QLatin1Char('/') + i.name, kind);
            auto slot = at.constFind(key);
            if (slot == at.cend()) {
                slot = at.insert(key, entries.size());
                entries.push_back({key.first, i.name, i.parentId, kind, {}, false, {}, false, 0});
            }
            Entry& e = entries[*slot];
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
    return entries;
}

QList<ItemLoss> LossesAgainst(const CatalogState& damaged, const CatalogState& result)
{
    const std::vector<CatalogState::Entry>& now = result.Entries();
    QHash<Key, const CatalogState::Entry*> byPath;
    QMultiHash<quint32, const CatalogState::Entry*> byId;
    byPath.reserve(int(now.size()));
    for (const CatalogState::Entry& e : now) {
        byPath.insert(Key(e.path, e.kind), &e);
        for (quint32 id : e.ids)
            byId.insert(id, &e);
    }
    // The entry of the result that holds one of these IDs, of this kind;
    // `same` also asks for the same folder and name.
    const auto withId = [&](const CatalogState::Entry& was, bool same) -> const CatalogState::Entry* {
        for (quint32 id : was.ids)
            for (auto it = byId.constFind(id); it != byId.cend() && it.key() == id; ++it) {
                const CatalogState::Entry* e = *it;
                if (e->kind == was.kind && (!same || (e->parentId == was.parentId && e->name == was.name)))
                    return e;
            }
        return nullptr;
    };
    // A file that holds none of the sizes it had lost data.
    const auto dataLoss = [](const CatalogState::Entry& was, const CatalogState::Entry& is) -> std::optional<LossKind> {
        const QPair<quint64, quint64> size = is.sizes.value(0);
        if (!was.recorded || was.kind != 2 || was.sizes.contains(size))
            return std::nullopt;
        return size.first == 0 && size.second == 0 ? LossKind::Emptied : LossKind::Cut;
    };
    QList<ItemLoss> losses;
    for (const CatalogState::Entry& was : damaged.Entries()) {
        // A folder the damaged catalog lost leaves its items without a path
        // there; one that is back under that same folder and name did not move.
        const CatalogState::Entry* is = byPath.value(Key(was.path, was.kind));
        if (!is)
            is = withId(was, true);
        if (!is) {
            const CatalogState::Entry* moved = withId(was, false);
            const std::optional<LossKind> lost = moved ? dataLoss(was, *moved) : std::nullopt;
            losses.append({was.path, lost ? *lost : moved ? LossKind::Moved : LossKind::NotPutBack});
            continue;
        }
        const bool shared = std::any_of(was.ids.begin(), was.ids.end(), [&](quint32 id) { return is->ids.contains(id); });
        if (const std::optional<LossKind> lost = dataLoss(was, *is))
            losses.append({was.path, *lost});
        else if (!shared)
            losses.append({was.path, LossKind::NewId});
    }
    return losses;
}

quint32 ItemsWithoutTrace(const CatalogState& damaged, const CatalogState& result, quint64 headerItems, quint32 madeId)
{
    const std::vector<CatalogState::Entry>& was = damaged.Entries();
    QSet<Key> paths;
    QSet<quint32> ids;
    QHash<quint32, quint32> heldBefore, heldAfter;   // folder ID -> items found in it
    paths.reserve(int(was.size()));
    for (const CatalogState::Entry& e : was) {
        paths.insert(Key(e.path, e.kind));
        for (quint32 id : e.ids)
            ids.insert(id);
        ++heldBefore[e.parentId];
    }
    quint64 known = was.size();
    for (const CatalogState::Entry& e : result.Entries()) {
        ++heldAfter[e.parentId];
        if (!paths.contains(Key(e.path, e.kind)) && !e.ids.contains(madeId)
            && std::none_of(e.ids.begin(), e.ids.end(), [&](quint32 id) { return ids.contains(id); }))
            ++known;
    }
    const quint64 counted = headerItems > known ? headerItems - known : 0;
    // What the damaged catalog itself says is missing; a volume header count
    // beyond it is the header's own fault, which the rebuild corrects.
    quint64 missing = 0;
    if (const std::optional<quint32> leafRecords = damaged.HeaderLeafRecords()) {
        missing = *leafRecords > damaged.ListedLeafRecords() ? *leafRecords - damaged.ListedLeafRecords() : 0;
    } else {
        for (const CatalogState::Entry& e : was) {
            if (e.kind != 1 || !e.recorded)
                continue;
            const quint32 found = std::max(heldBefore.value(e.ids.value(0)), heldAfter.value(e.ids.value(0)));
            missing += e.valence > found ? e.valence - found : 0;
        }
    }
    return quint32(std::min<quint64>(std::min(counted, missing), 0xFFFFFFFFu));
}
