#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

// Packs records, given in key order, into leaf nodes and appends each full node
// to a leaves file. A node takes records while its free offset is at most the
// fill limit, leaving room for the volume's later inserts.
class BTreeLeafWriter
{
public:
    // The leaves file is opened, and emptied, by the caller.
    BTreeLeafWriter(QFile* leaves, quint32 nodeSize);
    // The same with a fill limit of the caller's.
    BTreeLeafWriter(QFile* leaves, quint32 nodeSize, quint32 fillLimit);

    // The fill limit of a node size: 7200 for 8192-byte nodes, 3100 for 4096,
    // the whole node for any other size.
    static quint32 FillLimit(quint32 nodeSize);

    // The largest record a leaf node holds.
    quint32 MaxRecordBytes() const { return m_nodeSize - 14 - 4; }

    // Adds one record; false when it is larger than a node holds or a node
    // could not be written whole (error() says which).
    bool FillBuffer(const uchar* record, quint32 bytes);
    // Writes the node in hand; false on a short write.
    bool Finish();

    quint32 Nodes() const { return m_nodes; }
    quint64 Records() const { return m_records; }
    QString error() const { return m_error; }

private:
    bool CloseNode();

    QFile* m_file;
    quint32 m_nodeSize;
    quint32 m_fillLimit;
    QByteArray m_node;
    quint32 m_nRecordOffset = 14;
    quint32 m_nOffsetTableSize = 2;
    quint32 m_nodes = 0;
    quint64 m_records = 0;
    QString m_error;
};
