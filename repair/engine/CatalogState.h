#pragma once
#include "repair/engine/RepairCounts.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <deque>
#include <optional>
#include <vector>

struct CatalogRecord;

// The items a catalog B-tree lists, as a reader of the volume finds them:
// folder and file records with their forks' sizes, and threads, which name an
// item whose record is gone. Paths run from the root by the folder records,
// else by the folders' threads.
class CatalogState
{
public:
    // One item at one path; several records or threads of one path and kind
    // are one item, whatever their IDs.
    struct Entry {
        QString folder;                // its folder's path from the root, "/"-separated; empty: the root
        QString name;
        quint32 parentId = 0;
        quint16 kind = 0;              // 1 folder, 2 file
        QVarLengthArray<quint32, 1> ids;   // its threads' IDs (a thread's key is the ID), else its records'
        bool threaded = false;
        QVarLengthArray<QPair<quint64, quint64>, 1> sizes;   // files: data and resource fork of each record
        bool recorded = false;         // false: known by its thread alone
        quint32 valence = 0;           // folders: the items their first record says they hold

        QString Path() const { return folder.isEmpty() ? name : folder + QLatin1Char('/') + name; }
    };

    // A record of leaf `node`, as the raw scan bounded and checked it, in
    // the order the leaf lists them.
    void AddRecord(const CatalogRecord& record, quint32 node);
    // Keys compare as an HFSX volume's do (code unit by code unit).
    void SetBinaryNames(bool binary) { m_binaryNames = binary; }
    // The tree's header node: the leaf records it counts, when it reads as one.
    void AddHeaderNode(const unsigned char* node, quint32 nodeSize);
    // An index node of the tree: the key it gives each leaf it points to,
    // which is the leaf's first key.
    void AddIndexNode(const unsigned char* node, quint32 nodeSize);
    void Clear();

    // Built on the first call, which ends the adding until the next Clear().
    const std::deque<Entry>& Entries() const;
    // Leaf records the header node counts, and those added; no count when the
    // header node did not read as one.
    std::optional<quint32> HeaderLeafRecords() const { return m_headerLeafRecords; }
    quint64 Records() const { return m_records; }
    // The items the root folder's record says it holds; none without the record.
    std::optional<quint32> RootValence() const { Entries(); return m_rootValence; }

    // Where the entries lie, for a lookup of many items of one folder: the
    // same number for every entry of one folder path; none when no entry lies
    // there. Both calls build the entries.
    std::optional<quint32> FolderOf(const QString& folderPath) const;
    // The position in Entries() of the entry of that folder, name and kind.
    std::optional<size_t> EntryAt(quint32 folder, QStringView name, quint16 kind) const;

    // Each item whose record and thread name two places, with the reading
    // the volume bears out; worked out once, before the entries are built.
    const std::vector<TwoReadings>& Readings() const;

private:
    struct Item {
        QString name;
        quint64 dataSize;
        quint64 resourceSize;
        quint32 id;
        quint32 parentId;   // of the key; a thread's: of the item it names
        quint32 valence;
        quint32 node;
        quint16 type;       // 1 folder, 2 file, 3 folder thread, 4 file thread
        bool passedOver = false;   // a thread that names no place of its item
    };
    // An entry's place; the name is the entry's own, viewed.
    struct Place {
        QStringView name;
        quint32 folder;
        quint16 kind;

        bool operator==(const Place& o) const { return folder == o.folder && kind == o.kind && name == o.name; }
        friend size_t qHash(const Place& p, size_t seed = 0) { return qHashMulti(seed, p.name, p.folder, p.kind); }
    };
    void BuildEntries() const;
    void ReconcileWithThreads() const;
    bool KeyInOrder(size_t at, quint32 parentId, const QString& name) const;
    bool KeyIndexed(size_t at, quint32 parentId, const QString& name) const;
    void MarkTakenKeys(const std::vector<TwoReadings>& pairs, std::vector<std::pair<bool, bool>>* taken,
                       const std::vector<std::pair<quint32, size_t>>& threads) const;

    mutable std::vector<Item> m_items;   // released once the entries are built
    struct IndexKey {
        quint32 child;      // the leaf it points to
        quint32 parentId;
        QString name;
    };
    mutable std::vector<IndexKey> m_indexKeys;   // released with the items
    std::optional<quint32> m_headerLeafRecords;
    quint64 m_records = 0;
    bool m_binaryNames = false;
    mutable std::optional<quint32> m_rootValence;
    mutable std::optional<std::vector<TwoReadings>> m_readings;
    mutable std::optional<std::deque<Entry>> m_entries;   // a deque: it grows without copies or moves
    mutable QHash<QString, quint32> m_folders;   // each folder path of the entries -> its number
    mutable QHash<Place, size_t> m_at;           // -> the entry's position
};

// What the new catalog tree this program wrote to `treeFile` holds otherwise
// than `damaged`, read record by record.
struct CatalogComparison {
    // Each item of the damaged one that is not at its path, holds less data,
    // or has none of the IDs it had there. An item moved whole holds its
    // data. Then one NoTrace entry, by its folder, for each item that left no
    // trace where the folders' valences tell where it was.
    QList<ItemLoss> losses;
    // Items of which neither the damaged catalog, as a reader finds it, nor
    // the new tree (which the raw scan may have filled from unreadable nodes)
    // holds anything, the folder the rebuild made itself (`madeId`, the
    // lost-items one) aside, and that no NoTrace entry names. Each witness
    // the volume keeps counts the items it holds: the volume headers
    // (`headerItems`: files and folders, the root aside), the catalog
    // header's leaf records (a record and a thread per item), the folders'
    // valences (the two header copies weigh as one where they agree); the
    // lower median of what they say is missing is taken, so one garbled count
    // alone adds no item and loses none. Items of
    // `keysLost` (dropped by the clean-up, their record unread) are named
    // instead, under the folder their key names; those without a name are
    // no-trace items whatever the counts say.
    quint32 noTrace = 0;
    // Where the witnesses split evenly: how many more the upper half says
    // are missing, and the folders whose valences say so (none when theirs
    // is not among them).
    quint32 mayBeMissing = 0;
    QStringList mayBeMissingIn;
};
CatalogComparison CompareCatalogs(const CatalogState& damaged, const QString& treeFile,
                                  const QList<quint64>& headerItems, quint32 madeId,
                                  const QList<KeyLost>& keysLost = {});
