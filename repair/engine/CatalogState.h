#pragma once
#include "repair/engine/RepairCounts.h"

#include <QByteArray>
#include <QList>
#include <QMultiHash>
#include <QString>

#include <vector>

// The items a catalog B-tree lists, read leaf by leaf through each node's
// offset table, as a reader of the volume finds them: folder and file records
// with their forks' sizes, and threads, which name an item whose record is
// gone. Paths run from the root by the folder records, else by the folders'
// threads.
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
    };

    // Adds the records of one node when it is a leaf; other nodes add nothing.
    void AddNode(const unsigned char* node, quint32 nodeSize);
    // Every leaf of a whole tree file of `nodeSize`-byte nodes.
    static CatalogState OfTreeFile(const QByteArray& file, quint32 nodeSize);
    void Clear();

    std::vector<Entry> Entries() const;

private:
    struct Item {
        quint16 type;       // 1 folder, 2 file, 3 folder thread, 4 file thread
        quint32 id;
        quint32 parentId;   // of the key; a thread's: of the item it names
        QString name;
        quint64 dataSize;
        quint64 resourceSize;
    };
    QString PathOf(const Item& item, const QMultiHash<quint32, const Item*>& folders) const;

    std::vector<Item> m_items;
};

// What the rebuilt catalog `result` holds otherwise than `damaged`: each item
// of the damaged one that is not at its path, holds less data, or has none of
// the IDs it had there.
QList<ItemLoss> LossesAgainst(const CatalogState& damaged, const CatalogState& result);

// Items the volume header counts (`headerItems`: files and folders, the root
// aside) of which neither the damaged catalog, as a reader finds it, nor the
// result (which the raw scan may have filled from unreadable nodes) holds
// anything; `madeId` is the folder the rebuild made itself (the lost-items one).
quint32 ItemsWithoutTrace(const CatalogState& damaged, const CatalogState& result, quint64 headerItems, quint32 madeId);
