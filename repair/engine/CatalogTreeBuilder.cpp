#include "repair/engine/CatalogTreeBuilder.h"

#include "repair/engine/BTreeLeafWriter.h"
#include "repair/engine/CatalogNameOrder.h"
#include "common/ByteOrder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QtEndian>

#include <algorithm>

namespace {

constexpr quint32 kRootParentId = 1;
constexpr quint32 kRootFolderId = 2;
// The placing ID is told at most this often, and the clock read once per so many threads.
constexpr qint64 kIdReportMs = 50;
constexpr size_t kIdReportEvery = 64;

bool IsItem(quint16 type) { return type == 1 || type == 2; }
bool IsThread(quint16 type) { return type == 3 || type == 4; }


// The length of the record at `at` from its key length and type, 0 when the
// record is not whole below `limit`.
quint32 RecordLength(const QByteArray& node, quint32 at, quint32 limit)
{
    if (at < 14 || at + 2 > limit)
        return 0;
    const quint32 body = at + 2 + ReadBE16(node.constData() + at);
    if (body + 12 > limit)
        return 0;
    quint32 end = 0;
    switch (ReadBE16(node.constData() + body)) {
    case 1: end = body + 88; break;
    case 2: end = body + 248; break;
    case 3:
    case 4: end = body + 10 + 2u * ReadBE16(node.constData() + body + 8); break;
    default: return 0;
    }
    return end <= limit ? end - at : 0;
}

// The ID a record carries: a folder's or file's own, a thread's key parent.
quint32 RecordId(const QByteArray& record)
{
    const quint32 body = 2 + ReadBE16(record.constData());
    return IsThread(ReadBE16(record.constData() + body)) ? ReadBE32(record.constData() + 2) : ReadBE32(record.constData() + body + 8);
}

QString KeyName(const QByteArray& record)
{
    const quint16 length = ReadBE16(record.constData() + 6);
    QString name(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i)
        name[i] = QChar(ReadBE16(record.constData() + 8 + 2 * i));
    return name;
}

QByteArray NameBytes(const QString& name)
{
    QByteArray b(2 * name.size(), '\0');
    for (int i = 0; i < name.size(); ++i)
        qToBigEndian<quint16>(name[i].unicode(), b.data() + 2 * i);
    return b;
}

constexpr int kForksAt = 88;   // of a file record's body
constexpr int kForksBytes = 160;

// The key a folder or file record is filed under: its parent and name.
QByteArray ItemKey(quint32 parentId, const QString& name)
{
    const QByteArray units = NameBytes(name);
    QByteArray key(8, '\0');
    qToBigEndian<quint16>(quint16(6 + units.size()), key.data());
    qToBigEndian<quint32>(parentId, key.data() + 2);
    qToBigEndian<quint16>(quint16(name.size()), key.data() + 6);
    return key + units;
}

// A folder or file record filed under another name: its key made anew, its body kept.
QByteArray Renamed(const QByteArray& record, const QString& name)
{
    return ItemKey(ReadBE32(record.constData() + 2), name) + record.mid(2 + ReadBE16(record.constData()));
}

// The record's bytes as the scan found them in its node; a record whose key
// was garbled gets the key it is filed under before its body. Empty when the
// node no longer holds it whole below `limit`.
QByteArray RecordOnVolume(const QByteArray& node, const _CatalogAttributeInfo& r, quint32 limit)
{
    if (!r.keyGarbled) {
        const quint32 length = RecordLength(node, r.offsetInNode, limit);
        return length != 0 && length == r.recordLength ? node.mid(int(r.offsetInNode), int(length)) : QByteArray();
    }
    const quint32 body = r.recordType == 1 ? 88 : 248;
    const quint64 end = quint64(r.offsetInNode) + r.recordLength;
    if (!IsItem(r.recordType) || r.recordLength < body + 8 || end > limit)
        return QByteArray();
    return ItemKey(r.parentId, r.name) + node.mid(int(end - body), int(body));
}

// A record as the clean-up and the fork allocation left it: its forks as cut,
// its key under the name it is filed by.
QByteArray WithStoreChanges(const _CatalogAttributeInfo& r, QByteArray bytes)
{
    const quint32 body = 2 + ReadBE16(bytes.constData());
    if (r.recordType == 2 && r.forks.size() == kForksBytes && bytes.size() >= int(body + kForksAt + kForksBytes))
        bytes.replace(int(body + kForksAt), kForksBytes, r.forks);
    if (IsItem(r.recordType) && r.diskId != 0 && bytes.size() >= int(body + 12))
        qToBigEndian<quint32>(r.id, bytes.data() + body + 8);
    if (IsItem(r.recordType) && KeyName(bytes) != r.name)
        bytes = Renamed(bytes, r.name);
    return bytes;
}

// The name a thread record carries, empty when its bytes do not hold it whole.
QString ThreadName(const QByteArray& record)
{
    const int body = 2 + ReadBE16(record.constData());
    if (record.size() < body + 10)
        return QString();
    const int length = ReadBE16(record.constData() + body + 8);
    if (length > 255 || record.size() < body + 10 + 2 * length)
        return QString();
    QString name(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i)
        name[i] = QChar(ReadBE16(record.constData() + body + 10 + 2 * i));
    return name;
}

// "Untitled 1", or the first "Untitled N" that no listed volume is named.
QString FreeVolumeName(const QStringList& taken)
{
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("Untitled %1").arg(n);
        if (!taken.contains(name, Qt::CaseInsensitive))
            return name;
    }
}

} // namespace

CatalogTreeBuilder::CatalogTreeBuilder(const CatalogRecordStore& store, CatalogNodeReader readNode,
                                       const BTreeHeaderValues& header, const std::atomic<bool>& stop,
                                       const QStringList& listedNames, CatalogBuildReport report)
    : m_store(store), m_readNode(std::move(readNode)), m_header(header), m_stop(stop), m_ListedNames(listedNames),
      m_report(std::move(report))
{
}

BTreeHeaderValues CatalogTreeBuilder::HeaderValues(const QByteArray& node, quint32 nodeSize, bool hfsx,
                                                   quint64 forkBytes, quint32 forkClumpSize)
{
    BTreeHeaderValues v;
    v.nodeSize = nodeSize;
    v.totalNodes = quint32(std::min<quint64>(forkBytes / nodeSize, 0xFFFFFFFFu));
    v.clumpSize = forkClumpSize;
    v.keyCompareType = hfsx ? kBinaryCompare : kCaseFoldingCompare;
    const bool readable = quint32(node.size()) >= nodeSize && nodeSize >= 512 && node[8] == 1 && node[9] == 0
                          && ReadBE16(node.constData() + 10) == 3 && ReadBE16(node.constData() + 32) == nodeSize && ReadBE16(node.constData() + 34) >= 6
                          && (quint8(node[51]) == kCaseFoldingCompare || quint8(node[51]) == kBinaryCompare);
    if (readable) {
        v.maxKeyLength = ReadBE16(node.constData() + 34);
        v.clumpSize = ReadBE32(node.constData() + 46);
        v.btreeType = quint8(node[50]);
        v.keyCompareType = quint8(node[51]);
        v.attributes = ReadBE32(node.constData() + 52);
    }
    return v;
}

// Each node that holds records is read once; a record that no longer stands
// whole where the scan found it is skipped whole.
bool CatalogTreeBuilder::CopyRecords()
{
    std::vector<const _CatalogAttributeInfo*> onVolume;
    onVolume.reserve(m_store.Records().size());
    m_items.reserve(m_store.Records().size() + 2);
    for (const auto& r : m_store.Records()) {
        if (r->dropped || !(IsItem(r->recordType) || IsThread(r->recordType)))
            continue;
        if (r->bytes.isEmpty())
            onVolume.push_back(r.get());
        else if (r->bytes.size() >= 20 && RecordLength(QByteArray(14, '\0') + r->bytes, 14, 14 + r->bytes.size())
                                                 == quint32(r->bytes.size()))
            m_items.push_back(Item{r.get(), r->bytes, 0, r->parentId});
        else
            ++m_r.unreadable;
    }
    std::stable_sort(onVolume.begin(), onVolume.end(),
                     [](const _CatalogAttributeInfo* a, const _CatalogAttributeInfo* b) { return a->nodeNumber < b->nodeNumber; });
    QByteArray node;
    bool nodeRead = false;
    for (size_t i = 0; i < onVolume.size(); ++i) {
        const _CatalogAttributeInfo* r = onVolume[i];
        if (m_stop) {
            m_r.stopped = true;
            return false;
        }
        if (i == 0 || r->nodeNumber != onVolume[i - 1]->nodeNumber)
            nodeRead = m_readNode(r->nodeNumber, &node) && quint32(node.size()) == m_header.nodeSize;
        const QByteArray bytes = nodeRead ? RecordOnVolume(node, *r, m_header.nodeSize - 2) : QByteArray();
        if (bytes.isEmpty()) {
            ++m_r.unreadable;
            continue;
        }
        const quint16 type = ReadBE16(bytes.constData() + 2 + ReadBE16(bytes.constData()));
        if (type != r->recordType || RecordId(bytes) != (r->diskId ? r->diskId : r->id)) {
            ++m_r.unreadable;
            continue;
        }
        m_items.push_back(Item{r, WithStoreChanges(*r, bytes), 0, r->parentId});
    }
    for (Item& it : m_items)
        it.keyParent = IsThread(it.info->recordType) ? it.info->id : it.parent;
    return true;
}

// A root folder and its thread when no root folder record is left. The
// volume's name is the root's: a surviving root thread still holds it; else
// the volume gets a name that no listed volume has.
void CatalogTreeBuilder::PlantRoot()
{
    const Item* thread = nullptr;
    for (const Item& it : m_items) {
        if (it.info->id != kRootFolderId)
            continue;
        if (it.info->recordType == 1)
            return;
        if (it.info->recordType == 3 && !thread && !ThreadName(it.bytes).isEmpty())
            thread = &it;
    }
    const QString volumeName = thread ? ThreadName(thread->bytes) : FreeVolumeName(m_ListedNames);
    for (_CatalogAttributeInfo* r : {&m_RootFolder, &m_RootThread}) {
        r->parentId = kRootParentId;
        r->id = kRootFolderId;
        r->name = volumeName;
    }
    m_RootFolder.recordType = 1;
    m_RootThread.recordType = 3;
    const QByteArray name = NameBytes(volumeName);
    QByteArray record(2 + 6 + name.size() + 88, '\0');
    qToBigEndian<quint16>(quint16(6 + name.size()), record.data());
    qToBigEndian<quint32>(kRootParentId, record.data() + 2);
    qToBigEndian<quint16>(quint16(volumeName.size()), record.data() + 6);
    record.replace(8, name.size(), name);
    const int body = 8 + name.size();
    qToBigEndian<quint16>(1, record.data() + body);
    qToBigEndian<quint32>(kRootFolderId, record.data() + body + 8);
    const bool threadKept = thread != nullptr;
    m_items.push_back(Item{&m_RootFolder, record, kRootParentId, kRootParentId});
    if (!threadKept)
        m_items.push_back(Item{&m_RootThread, MakeThreadRecord(3, kRootFolderId, kRootParentId, volumeName),
                               kRootFolderId, kRootParentId});
    m_r.rootPlanted = true;
    m_r.rootFromThread = threadKept;
}

// Items that no path from the root reaches (parent cycles, lost parents) go to
// the lost-items folder, one per cycle: its subtree comes along.
void CatalogTreeBuilder::PlaceUnreachable()
{
    QHash<quint32, QList<quint32>> children;   // parent ID -> item IDs
    QHash<quint32, Item*> byId;
    for (Item& it : m_items)
        if (IsItem(it.info->recordType) && !byId.contains(it.info->id)) {
            byId.insert(it.info->id, &it);
            if (it.info->id != kRootFolderId)
                children[it.parent].append(it.info->id);
        }
    QSet<quint32> reached;
    auto reach = [&](quint32 top) {
        QList<quint32> pending{top};
        while (!pending.isEmpty()) {
            const quint32 id = pending.takeLast();
            if (reached.contains(id))
                continue;
            reached.insert(id);
            pending.append(children.value(id));
        }
    };
    reach(kRootFolderId);
    const quint32 lost = m_store.LostItem_Id && reached.contains(m_store.LostItem_Id) ? m_store.LostItem_Id : kRootFolderId;
    QList<quint32> ids = byId.keys();
    std::sort(ids.begin(), ids.end());
    for (quint32 id : ids) {
        if (reached.contains(id))
            continue;
        byId[id]->parent = lost;
        byId[id]->keyParent = lost;
        reach(id);
    }
    // Threads follow their item; a thread whose item is gone is dropped.
    for (Item& it : m_items)
        if (IsThread(it.info->recordType)) {
            const Item* item = byId.value(it.info->id);
            it.parent = item ? item->parent : 0;
            if (!item)
                it.keyParent = 0;
        }
}

// The lost-items folder goes into the tree only with an item in it.
void CatalogTreeBuilder::DropEmptyLostItemsFolder()
{
    const quint32 lost = m_store.LostItem_Id;
    const auto planted = [lost](const Item& it) { return lost != 0 && it.info->id == lost && !it.info->bytes.isEmpty(); };
    for (const Item& it : m_items)
        if (IsItem(it.info->recordType) && it.parent == lost && !planted(it)) {
            m_r.lostItemsFolder = true;
            return;
        }
    m_items.erase(std::remove_if(m_items.begin(), m_items.end(), planted), m_items.end());
}

// The leaf order is the catalog key order: parent ID, then the name, a folder's
// thread (empty name) first. Of two equal keys the first found is kept.
bool CatalogTreeBuilder::CreateCatalogBPlusTree()
{
    struct Keyed {
        Item* item;
        QString name;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(m_items.size());
    for (Item& it : m_items)
        if (it.keyParent != 0)
            keyed.push_back(Keyed{&it, IsThread(it.info->recordType) ? QString() : KeyName(it.bytes)});
    const quint8 compare = m_header.keyCompareType;
    std::stable_sort(keyed.begin(), keyed.end(), [compare](const Keyed& a, const Keyed& b) {
        return CompareCatalogKeys(a.item->keyParent, a.name, b.item->keyParent, b.name, compare) < 0;
    });
    if (m_stop) {
        m_r.stopped = true;
        return false;
    }
    std::vector<Item> ordered;
    ordered.reserve(keyed.size());
    QHash<quint32, quint32> valence;
    for (size_t i = 0; i < keyed.size(); ++i) {
        if (i > 0 && CompareCatalogKeys(keyed[i - 1].item->keyParent, keyed[i - 1].name, keyed[i].item->keyParent,
                                        keyed[i].name, compare) == 0) {
            ++m_r.duplicateKeys;
            continue;
        }
        ordered.push_back(std::move(*keyed[i].item));
        const Item& it = ordered.back();
        if (IsItem(it.info->recordType)) {
            ++valence[it.parent];
            const bool lostItems = it.info->id == m_store.LostItem_Id && !it.info->bytes.isEmpty();
            if (it.info->id != kRootFolderId && !lostItems)
                ++(it.info->moved || it.parent != it.info->parentId ? m_r.movedToLostItems : m_r.placedBack);
            if (it.info->recordType == 2)
                ++m_r.fileCount;
            else if (it.info->id != kRootFolderId)
                ++m_r.folderCount;
        }
    }
    for (Item& it : ordered) {
        uchar* record = reinterpret_cast<uchar*>(it.bytes.data());
        const quint32 body = 2 + ReadBE16(it.bytes.constData());
        if (IsThread(it.info->recordType)) {
            qToBigEndian<quint32>(it.parent, record + body + 4);
        } else {
            qToBigEndian<quint32>(it.parent, record + 2);
            if (it.info->recordType == 1)
                qToBigEndian<quint32>(valence.value(it.info->id), record + body + 4);
        }
    }
    m_items = std::move(ordered);
    return true;
}

// `reported`: the IDs are told as their threads go into the leaves.
bool CatalogTreeBuilder::CreateCatalogRecordThreadFile(const QString& leavesPath, quint32 fillLimit, bool reported)
{
    QFile leaves(leavesPath);
    if (!leaves.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_r.error = QStringLiteral("The work file %1 could not be created: %2").arg(leavesPath, leaves.errorString());
        return false;
    }
    reported = reported && m_report.placing;
    QElapsedTimer sinceTold;
    size_t threads = 0;
    quint32 placing = 0;   // the last thread's item not yet told
    BTreeLeafWriter writer(&leaves, m_header.nodeSize, fillLimit);
    for (const Item& it : m_items) {
        if (m_stop) {
            m_r.stopped = true;
            return false;
        }
        if (!writer.FillBuffer(reinterpret_cast<const uchar*>(it.bytes.constData()), quint32(it.bytes.size()))) {
            m_r.error = writer.error();
            return false;
        }
        if (!reported || !IsThread(it.info->recordType))
            continue;
        placing = it.info->id;
        if (!sinceTold.isValid() || (++threads % kIdReportEvery == 0 && sinceTold.hasExpired(kIdReportMs))) {
            m_report.placing(placing);
            placing = 0;
            sinceTold.start();
        }
    }
    if (placing != 0)
        m_report.placing(placing);
    if (!writer.Finish()) {
        m_r.error = writer.error();
        return false;
    }
    m_r.placed = quint32(writer.Records());
    return true;
}

CatalogBuildResult CatalogTreeBuilder::RebuildCatalogDirectory(const QString& leavesPath, const QString& treePath)
{
    m_r = CatalogBuildResult();
    m_items.clear();
    QFile::remove(leavesPath);
    QFile::remove(treePath);
    if (!CopyRecords())
        return m_r;
    PlantRoot();
    PlaceUnreachable();
    DropEmptyLostItemsFolder();
    if (!CreateCatalogBPlusTree())
        return m_r;
    const bool written = CreateCatalogRecordThreadFile(leavesPath, 0, true);
    if (m_report.leavesWritten)
        m_report.leavesWritten();
    if (!written)
        return m_r;
    m_r.tree = InitializeBTree(leavesPath, treePath, m_header, m_stop);
    // Leaves with room for later inserts may not fit the old file; full ones may.
    if (m_r.tree.tooLarge) {
        if (!CreateCatalogRecordThreadFile(leavesPath, m_header.nodeSize, false))
            return m_r;
        m_r.tree = InitializeBTree(leavesPath, treePath, m_header, m_stop);
    }
    m_r.ok = m_r.tree.ok;
    m_r.stopped = m_r.tree.stopped;
    m_r.error = m_r.tree.error;
    return m_r;
}
