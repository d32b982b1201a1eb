#pragma once
#include "repair/engine/RepairCounts.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

// The items a catalog B-tree lists, read leaf by leaf through each node's
// offset table as the raw scan bounds its records, as a reader of the volume
// finds them: folder and file records with their forks' sizes, and threads,
// which name an item whose record is gone. Paths run from the root by the
// folder records, else by the folders' threads.
class CatalogState
{
public:
    // One item at one path; several records or threads of one path and kind
    // are one item, whatever their IDs.
    struct Entry {
        QString path;                  // from the root, "/"-separated; the root itself is not an entry
        QString name;
        quint32 parentId = 0;
        quint16 kind = 0;              // 1 folder, 2 file
        QList<quint32> ids;            // its threads' IDs (a thread's key is the ID), else its records'
        bool threaded = false;
        QList<QPair<quint64, quint64>> sizes;   // files: data and resource fork of each record
        bool recorded = false;         // false: known by its thread alone
        quint32 valence = 0;           // folders: the items their first record says they hold
    };

    // Node `nodeNumber` of the tree: the header node gives the leaf record
    // count, a leaf its records; other nodes add nothing.
    void AddNode(const unsigned char* node, quint32 nodeSize, quint32 nodeNumber);
    // Every leaf of a whole tree file of `nodeSize`-byte nodes.
    static CatalogState OfTreeFile(const QString& path);
    void Clear();

    // Built once, on the first call after the last node was added.
    const std::vector<Entry>& Entries() const;
    // Leaf records the header node counts, and those the leaves read hold
    // whole; no count when the header node did not read as one.
    std::optional<quint32> HeaderLeafRecords() const { return m_headerLeafRecords; }
    quint64 ListedLeafRecords() const { return m_listed; }

private:
    struct Item {
        quint16 type;       // 1 folder, 2 file, 3 folder thread, 4 file thread
        quint32 id;
        quint32 parentId;   // of the key; a thread's: of the item it names
        QString name;
        quint64 dataSize;
        quint64 resourceSize;
        quint32 valence;
    };
    std::vector<Entry> BuildEntries() const;

    std::vector<Item> m_items;
    std::optional<quint32> m_headerLeafRecords;
    quint64 m_listed = 0;
    mutable std::optional<std::vector<Entry>> m_entries;
};

// What the rebuilt catalog `result` holds otherwise than `damaged`: each item
// of the damaged one that is not at its path, holds less data, or has none of
// the IDs it had there.
QList<ItemLoss> LossesAgainst(const CatalogState& damaged, const CatalogState& result);

// Items the volume header counts (`headerItems`: files and folders, the root
// aside) of which neither the damaged catalog, as a reader finds it, nor the
// result (which the raw scan may have filled from unreadable nodes) holds
// anything; `madeId` is the folder the rebuild made itself (the lost-items
// one). Only as many as the damaged catalog itself misses: the leaf records
// its header node counts beyond those its leaves list, else the items its
// folders count beyond those found in them.
quint32 ItemsWithoutTrace(const CatalogState& damaged, const CatalogState& result, quint64 headerItems, quint32 madeId);
