/*
 * Decodes one leaf node of an HFS or HFS+ catalog from memory, record by record. A caller tests
 * IsLeaf first, then calls Read with rising indexes; kPassOver means go on with the next one,
 * kEndNode means give up the rest of the node. The node bytes are borrowed, and a record's data
 * pointer leads into them, so the buffer must outlive both the reader and its records.
 */
#include "recovery/fs/hfs/HfsCatalogNode.h"

#include "common/ByteOrder.h"
#include "recovery/fs/hfs/HfsCatalogRecords.h"

namespace {
constexpr quint32 kDescriptorBytes = 14;
constexpr quint16 kLeafOfHeightOne = 0xFF01;
} // namespace

CatalogLeafNode::CatalogLeafNode(const unsigned char* node, quint32 nodeSize, bool hfs)
    : m_node(node), m_size(nodeSize), m_hfs(hfs)
{
}

bool CatalogLeafNode::IsLeaf() const
{
    return m_size >= kDescriptorBytes + 2 && ReadBE16(m_node + 8) == kLeafOfHeightOne
           && RecordCount() != 0;
}

quint16 CatalogLeafNode::RecordCount() const
{
    return ReadBE16(m_node + 10);
}

// The fixed part of a folder or file record that the gathering reads.
quint32 CatalogLeafNode::RecordBytes(quint16 type) const
{
    if (type == 1)
        return m_hfs ? 14 : 16;
    return m_hfs ? 102 : 248;
}

CatalogLeafNode::Status CatalogLeafNode::Read(quint16 index, CatalogRecord* record) const
{
    // The offset table runs backwards from the node's end, two bytes a record: in a 4096-byte node
    // record 0 has its slot at 4094, record 1 at 4092. Too large an index wraps the unsigned slot,
    // so the size is tested as well before the slot is read.
    const quint64 slot = quint64(m_size) - 2 - 2 * quint64(index);
    if (quint64(m_size) < 2 + 2 * quint64(index) || slot < kDescriptorBytes)
        return kEndNode;
    const quint32 offset = ReadBE16(m_node + slot);
    if (index == 0 && offset != kDescriptorBytes)
        return kEndNode;
    if (offset == 0 || offset > m_size)
        return kEndNode;

    // Key: length, parent ID, name length and name.
    const quint32 nameAt = offset + (m_hfs ? 7 : 8);
    if (nameAt > m_size)
        return kEndNode;
    const unsigned char* key = m_node + offset;
    const quint32 keyLength = m_hfs ? key[0] : ReadBE16(key);
    const quint32 nameLength = m_hfs ? key[6] : ReadBE16(key + 6);
    quint32 dataAt = offset + (m_hfs ? 1 : 2) + keyLength;
    // Record data starts on an even offset: an HFS key at 14 with length 10 ends at 25, so its
    // data is at 26.
    dataAt += dataAt & 1;
    if (dataAt + (m_hfs ? 1 : 2) > m_size)
        return kEndNode;
    const quint16 type = m_hfs ? m_node[dataAt] : ReadBE16(m_node + dataAt);
    if (type == 3 || type == 4)
        return kPassOver;
    if (type != 1 && type != 2)
        return kEndNode;
    const quint32 nameBytes = m_hfs ? nameLength : 2 * nameLength;
    if (nameLength > kMaxNameLength || quint64(nameAt) + nameBytes > m_size
        || quint64(dataAt) + RecordBytes(type) > m_size)
        return kEndNode;
    if (nameLength == 0)
        return kPassOver;

    record->type = type;
    record->parentId = ReadBE32(key + 2);
    record->data = m_node + dataAt;
    const unsigned char* name = m_node + nameAt;
    if (m_hfs) {
        record->name = QString::fromLatin1(reinterpret_cast<const char*>(name), int(nameLength));
    } else {
        record->name.resize(int(nameLength));
        for (quint32 u = 0; u < nameLength; ++u)
            record->name[int(u)] = QChar(ReadBE16(name + 2 * u));
    }
    record->name = SwapCatalogSeparators(record->name);
    return kRecord;
}
