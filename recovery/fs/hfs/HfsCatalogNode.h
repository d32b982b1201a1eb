#pragma once
#include <QString>
#include <QtGlobal>

// Reads the records of one catalog B-tree leaf node, HFS or HFS+, checking
// every offset, key and record against the node before it is used.
struct CatalogRecord {
    quint16 type = 0;                  // 1 folder, 2 file
    quint32 parentId = 0;
    QString name;                      // as shown (SwapCatalogSeparators); HFS names as Latin-1
    const unsigned char* data = nullptr;   // the record, its fixed part inside the node
};

class CatalogLeafNode
{
public:
    enum Status { kRecord, kPassOver, kEndNode };

    CatalogLeafNode(const unsigned char* node, quint32 nodeSize, bool hfs);

    // A leaf of height 1 that holds records.
    bool IsLeaf() const;
    quint16 RecordCount() const;
    Status Read(quint16 index, CatalogRecord* record) const;

    // Longest name a record may carry, in units (HFS: bytes).
    static constexpr quint32 kMaxNameLength = 260;

private:
    quint32 RecordBytes(quint16 type) const;

    const unsigned char* m_node;
    quint32 m_size;
    bool m_hfs;
};
