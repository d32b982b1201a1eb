#pragma once
#include <QString>
#include <QtGlobal>

// One record of a catalog B-tree leaf node, HFS or HFS+.
struct CatalogRecord {
    quint16 type = 0;                  // 1 folder, 2 file, 3 folder thread, 4 file thread
    quint32 parentId = 0;              // the key's parent ID (a thread's key: the item's own ID)
    quint32 keyLength = 0;             // as stored in the key-length field
    QString name;                      // as on the volume; HFS names as Latin-1; a thread's: the item's name
    const unsigned char* data = nullptr;   // the record, its fixed part inside the node
    quint32 id = 0;                    // HFS+ folder or file ID; a thread's: the key's parent ID
    quint32 threadParentId = 0;        // HFS+ threads: the parent ID of the item
    quint32 end = 0;                   // byte in the node just past the record (HFS+)
};

// Reads the records of one catalog leaf node, checking every offset, key and
// record against the node before it is used.
class CatalogLeafNode
{
public:
    enum Status { kRecord, kThread, kPassOver, kEndNode };

    CatalogLeafNode(const unsigned char* node, quint32 nodeSize, bool hfs);

    // A leaf of height 1 that holds records.
    bool IsLeaf() const;
    quint16 RecordCount() const;
    // The record the offset table lists at `index`.
    Status Read(quint16 index, CatalogRecord* record) const;
    // An HFS+ record that would start at byte `offset`, whatever the offset table
    // says: it must end before the table, or before the node's last two bytes
    // when the descriptor's record count cannot be right.
    Status ReadAt(quint32 offset, CatalogRecord* record) const;

    // Longest name a record may carry, in units (HFS: bytes).
    static constexpr quint32 kMaxNameLength = 260;

private:
    Status Parse(quint32 offset, quint32 limit, CatalogRecord* record) const;
    Status ParseThread(quint32 offset, quint32 limit, CatalogRecord* record) const;
    quint32 RecordBytes(quint16 type) const;
    quint32 TableStart() const;
    QString Name(const unsigned char* name, quint32 length) const;

    const unsigned char* m_node;
    quint32 m_size;
    bool m_hfs;
};

// A catalog name as the system that wrote it shows it: the catalog keeps a
// ":" of the name as "/" (its own path separator being ":") and a "/" as ":".
// The same swap turns a shown name back into the catalog's form.
QString SwapCatalogSeparators(QString name);
