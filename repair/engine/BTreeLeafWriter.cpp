/*
 * Packs records into one node-sized buffer, the records growing up from byte 14 and their offsets
 * growing down from the end, and appends the buffer to the file when the node is closed.
 * FillBuffer closes a node only when the next record needs a new one, so Finish must follow the
 * last record or the node in hand is not written. Both sibling links stay 0 here.
 */
#include "repair/engine/BTreeLeafWriter.h"

#include <QtEndian>

#include <cstring>

BTreeLeafWriter::BTreeLeafWriter(QFile* leaves, quint32 nodeSize) : BTreeLeafWriter(leaves, nodeSize, FillLimit(nodeSize))
{
}

BTreeLeafWriter::BTreeLeafWriter(QFile* leaves, quint32 nodeSize, quint32 fillLimit)
    : m_file(leaves), m_nodeSize(nodeSize), m_fillLimit(fillLimit), m_node(int(nodeSize), '\0')
{
}

quint32 BTreeLeafWriter::FillLimit(quint32 nodeSize)
{
    if (nodeSize == 8192)
        return 7200;
    if (nodeSize == 4096)
        return 3100;
    return nodeSize;
}

bool BTreeLeafWriter::FillBuffer(const uchar* record, quint32 bytes)
{
    if (bytes == 0 || bytes > MaxRecordBytes()) {
        m_error = QStringLiteral("A record of %1 bytes does not fit a node of %2 bytes").arg(bytes).arg(m_nodeSize);
        return false;
    }
    const bool fits = m_nRecordOffset + bytes + m_nOffsetTableSize + 2 <= m_nodeSize;
    // The limit is tested before the record goes in: with 4096-byte nodes an offset of 3100 still
    // takes a record, 3101 does not.
    if (m_nOffsetTableSize > 2 && (m_nRecordOffset > m_fillLimit || !fits) && !CloseNode())
        return false;
    uchar* node = reinterpret_cast<uchar*>(m_node.data());
    std::memcpy(node + m_nRecordOffset, record, bytes);
    qToBigEndian<quint16>(quint16(m_nRecordOffset), node + m_nodeSize - m_nOffsetTableSize);
    m_nOffsetTableSize += 2;
    m_nRecordOffset += bytes;
    ++m_records;
    return true;
}

bool BTreeLeafWriter::Finish()
{
    if (m_nOffsetTableSize > 2 && !CloseNode())
        return false;
    if (!m_file->flush()) {
        m_error = QStringLiteral("The work file %1 could not be written: %2").arg(m_file->fileName(), m_file->errorString());
        return false;
    }
    return true;
}

bool BTreeLeafWriter::CloseNode()
{
    uchar* node = reinterpret_cast<uchar*>(m_node.data());
    std::memset(node, 0, 14);
    node[8] = 0xFF;   // leaf
    node[9] = 1;      // height
    // The table size counts the free-space slot too: three records make it 8, and 8 / 2 - 1 = 3.
    qToBigEndian<quint16>(quint16(m_nOffsetTableSize / 2 - 1), node + 10);
    qToBigEndian<quint16>(quint16(m_nRecordOffset), node + m_nodeSize - m_nOffsetTableSize);
    if (m_file->write(m_node) != qint64(m_nodeSize)) {
        m_error = QStringLiteral("The work file %1 could not be written: %2").arg(m_file->fileName(), m_file->errorString());
        return false;
    }
    ++m_nodes;
    m_node.fill('\0');
    m_nRecordOffset = 14;
    m_nOffsetTableSize = 2;
    return true;
}
