#include "repair/engine/CatalogState.h"

#include "common/ByteOrder.h"
#include "common/HfsCatalogNode.h"

#include <QHash>
#include <QPair>
#include <QSet>

#include <algorithm>

namespace {

constexpr quint32 kRootParentId = 1;
constexpr quint32 kRootFolderId = 2;
constexpr int kDataSizeAt = 88;        // of a file record's body: the data fork's logical size
constexpr int kResourceSizeAt = 168;   // the resource fork's

using Key = QPair<QString, quint16>;   // path and kind

} // namespace

void CatalogState::AddNode(const unsigned char* node, quint32 nodeSize)
{
    const CatalogLeafNode leaf(node, nodeSize, false);
    if (!leaf.IsLeaf())
        return;
    for (quint16 i = 0; i < leaf.RecordCount(); ++i) {
        CatalogRecord r;
        const CatalogLeafNode::Status status = leaf.Read(i, &r);
        if (status == CatalogLeafNode::kRecord) {
            const bool file = r.type == 2;
            m_items.push_back({r.type, r.id, r.parentId, r.name, file ? ReadBE64(r.data + kDataSizeAt) : 0,
                               file ? ReadBE64(r.data + kResourceSizeAt) : 0});
        } else if (status == CatalogLeafNode::kThread) {
            m_items.push_back({r.type, r.id, r.threadParentId, r.name, 0, 0});
        }
    }
}

CatalogState CatalogState::OfTreeFile(const QByteArray& file, quint32 nodeSize)
{
    CatalogState state;
    if (nodeSize == 0)
        return state;
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.constData());
    for (qint64 at = nodeSize; at + nodeSize <= file.size(); at += nodeSize)
        state.AddNode(bytes + at, nodeSize);
    return state;
}

void CatalogState::Clear()
{
    m_items.clear();
}

// The folder a chain of parents cannot reach from the root is named by its ID.
QString CatalogState::PathOf(const Item& item, const QMultiHash<quint32, const Item*>& folders) const
{
    QStringList parts{item.name};
    QSet<quint32> seen;
    for (quint32 id = item.parentId; id != kRootFolderId;) {
        const QList<const Item*> found = folders.values(id);
        const auto record = std::find_if(found.begin(), found.end(), [](const Item* f) { return f->type == 1; });
        const Item* folder = record != found.end() ? *record : found.isEmpty() ? nullptr : found.first();
        if (!folder || seen.contains(id)) {
            parts.prepend(QStringLiteral("(folder %1)").arg(id));
            break;
        }
        seen.insert(id);
        parts.prepend(folder->name);
        id = folder->parentId;
    }
    return parts.join(QLatin1Char('/'));
}

std::vector<CatalogState::Entry> CatalogState::Entries() const
{
    QMultiHash<quint32, const Item*> folders;
    for (const Item& i : m_items)
        if (i.type == 1 || i.type == 3)
            folders.insert(i.id, &i);
    std::vector<Entry> entries;
    QHash<Key, size_t> at;
    // Records first, so a thread joins the item of its path where it has one.
    for (bool records : {true, false}) {
        for (const Item& i : m_items) {
            if ((i.type <= 2) != records || i.id == kRootFolderId || i.parentId == kRootParentId)
                continue;
            const quint16 kind = records ? i.type : quint16(i.type - 2);
            const Key key(PathOf(i, folders), kind);
            if (!at.contains(key)) {
                at.insert(key, entries.size());
                entries.push_back({key.first, i.name, i.parentId, kind, {}, false, {}, false});
            }
            Entry& e = entries[at.value(key)];
            if (!records && !e.threaded) {
                e.threaded = true;
                e.ids.clear();
            }
            if (!e.ids.contains(i.id))
                e.ids << i.id;
            if (records) {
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
    const std::vector<CatalogState::Entry> now = result.Entries();
    QHash<Key, const CatalogState::Entry*> byPath;
    QMultiHash<quint32, const CatalogState::Entry*> byId;
    for (const CatalogState::Entry& e : now) {
        byPath.insert(Key(e.path, e.kind), &e);
        for (quint32 id : e.ids)
            byId.insert(id, &e);
    }
    // A folder the damaged catalog lost leaves its items without a path there;
    // one that is back under that same folder and name did not move.
    const auto sameFolder = [&](const CatalogState::Entry& was) -> const CatalogState::Entry* {
        for (quint32 id : was.ids)
            for (const CatalogState::Entry* e : byId.values(id))
                if (e->kind == was.kind && e->parentId == was.parentId && e->name == was.name)
                    return e;
        return nullptr;
    };
    QList<ItemLoss> losses;
    for (const CatalogState::Entry& was : damaged.Entries()) {
        const CatalogState::Entry* is = byPath.value(Key(was.path, was.kind));
        if (!is)
            is = sameFolder(was);
        const auto shared = [&](const QList<quint32>& theirs) {
            return std::any_of(was.ids.begin(), was.ids.end(), [&](quint32 id) { return theirs.contains(id); });
        };
        if (!is) {
            const bool moved = std::any_of(was.ids.begin(), was.ids.end(), [&](quint32 id) { return byId.contains(id); });
            losses.append({was.path, moved ? LossKind::Moved : LossKind::NotPutBack});
            continue;
        }
        const QPair<quint64, quint64> size = is->sizes.value(0);
        if (was.recorded && was.kind == 2 && !was.sizes.contains(size))
            losses.append({was.path, size.first == 0 && size.second == 0 ? LossKind::Emptied : LossKind::Cut});
        else if (!shared(is->ids))
            losses.append({was.path, LossKind::NewId});
    }
    return losses;
}

quint32 ItemsWithoutTrace(const CatalogState& damaged, const CatalogState& result, quint64 headerItems, quint32 madeId)
{
    const std::vector<CatalogState::Entry> was = damaged.Entries();
    QSet<Key> paths;
    QSet<quint32> ids;
    for (const CatalogState::Entry& e : was) {
        paths.insert(Key(e.path, e.kind));
        for (quint32 id : e.ids)
            ids.insert(id);
    }
    quint64 known = was.size();
    for (const CatalogState::Entry& e : result.Entries())
        if (!paths.contains(Key(e.path, e.kind)) && !e.ids.contains(madeId)
            && std::none_of(e.ids.begin(), e.ids.end(), [&](quint32 id) { return ids.contains(id); }))
            ++known;
    return quint32(std::min<quint64>(headerItems > known ? headerItems - known : 0, 0xFFFFFFFFu));
}
