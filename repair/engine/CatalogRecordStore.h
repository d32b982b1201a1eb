#pragma once
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QString>

#include <memory>
#include <vector>

// What the old tree's node map says of the node a record was found in.
enum class NodeUse : quint8 {
    Unknown,   // no readable map covers the node
    InUse,
    Free,
};

// One catalog leaf record that the raw scan found, or that the engine planted
// in memory (the lost-items folder's two records).
struct _CatalogAttributeInfo {
    quint64 nodeSector = 0;    // device sector where the record's node begins
    quint32 nodeNumber = 0;    // the node's number in the catalog file
    quint32 offsetInNode = 0;  // byte of the record's key-length field in its node
    quint32 recordLength = 0;  // bytes from the key-length field to the end of the record
    quint32 parentId = 0;      // folder/file: the key's parent; thread: the thread's parent
    quint32 id = 0;            // folder/file: its own ID; thread: the key's parent (the item's ID)
    quint32 diskId = 0;        // folder/file given another ID: the one its bytes on the volume carry; else 0
    quint16 recordType = 0;    // 1 folder, 2 file, 3 folder thread, 4 file thread
    QString name;              // UTF-16 as on the volume (host order), without terminator
    QByteArray bytes;          // planted records only: the whole record; empty for records on the volume
    quint64 order = 0;         // place in scan order
    NodeUse nodeUse = NodeUse::InUse;  // of the record's node; the engine's own records are in use
    bool stale = false;        // found in its node's free space, not through the node's offset table
    quint32 contentDate = 0;   // folder/file: the content modification date
    QByteArray forks;          // file records: the data and resource fork data (160 bytes, big-endian)
    bool moved = false;        // filed under another parent or name than its key on the volume
    bool keyGarbled = false;   // its key on the volume fails its checks: parent and name come from its thread
    bool keyByNameLength = false;   // keyGarbled, met where no table lists it: kept only where a thread gives its parent and name
    bool dropped = false;      // judged by a clean-up rule; freed after the rule's walk
};

// A thread record of an item (type 3 for a folder, 4 for a file), made from
// the item's parent ID and name: key length 6, the item's ID, an empty name.
QByteArray MakeThreadRecord(quint16 threadType, quint32 id, quint32 parentId, const QString& name);

// A folder record made anew: the key, the folder ID and `date` as every date
// but the backup date; flags, valence, permissions and Finder data 0.
QByteArray MakeFolderRecord(quint32 id, quint32 parentId, const QString& name, quint32 date);

// The records of one pass: a list in scan order that owns them, an index by
// parent ID and one by ID (values of a key come back newest first), and the low
// IDs. Clear() frees every record; a pass starts with it.
class CatalogRecordStore
{
public:
    // Appends the record at the tail and indexes it; returns the stored record.
    _CatalogAttributeInfo* Append(_CatalogAttributeInfo record);
    void Clear();
    // Unlinks and frees every record marked dropped (after a rule's walk).
    void FreeDropped();

    const std::vector<std::unique_ptr<_CatalogAttributeInfo>>& Records() const { return m_Records; }

    QMultiMap<quint32, _CatalogAttributeInfo*> m_ParentIndex;
    QMultiMap<quint32, _CatalogAttributeInfo*> m_IdIndex;
    QMap<quint32, quint32> m_LowIdSet;   // folder and file IDs below their parent's ID
    QList<qint64> m_LowIdList;           // m_LowIdSet's IDs ascending, built after the clean-ups

    quint32 LostItem_Id = 0;     // final ID of the lost-items folder; 0: not planted
    quint32 dwGlobalHFSID = 0;   // ID of the private-data folder; 0: none
    quint32 nextCatalogID = 0;   // for the write-back: above every ID kept and the volume's own

private:
    std::vector<std::unique_ptr<_CatalogAttributeInfo>> m_Records;
    quint64 m_NextOrder = 0;
};
