/*
 * Decodes the records of one catalog leaf node in place, in the HFS or the HFS+ layout. Read takes
 * a record's offset from the table at the node's end, ReadAt takes one the caller proposes, and
 * both hand it to Parse, which passes HFS+ threads on to ParseThread. The node's bytes are
 * borrowed, so they must outlive this object and every record whose data points into them.
 */
#include "common/HfsCatalogNode.h"

#include "common/ByteOrder.h"

namespace {
constexpr quint32 kDescriptorBytes = 14;
constexpr quint16 kLeafOfHeightOne = 0xFF01;
constexpr quint32 kPlusFolderBytes = 88;
constexpr quint32 kPlusFileBytes = 248;
constexpr quint32 kPlusThreadFixedBytes = 10;   // type, reserved, parent ID, name length
} // namespace

CatalogLeafNode::CatalogLeafNode(const unsigned char* node, quint32 nodeSize, bool hfs)
    : m_node(node), m_size(nodeSize), m_hfs(hfs)
{
}

bool CatalogLeafNode::IsLeaf() const
{
    // The kind byte 0xFF and the height byte 1 are compared as one number. The size test comes
    // first so that bytes 8 to 11 lie inside the node.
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

quint32 CatalogLeafNode::TableStart() const
{
    // One offset per record plus one for the free space: 10 records in a 4,096-byte node need 22
    // bytes, so the table starts at 4,074. A count of 300 cannot fit a 512-byte node, and then
    // just the last two bytes are kept out, giving 510.
    const quint64 table = 2 * (quint64(RecordCount()) + 1);
    if (m_size < kDescriptorBytes + 2)
        return 0;
    return kDescriptorBytes + table > m_size ? m_size - 2 : m_size - quint32(table);
}

QString CatalogLeafNode::Name(const unsigned char* name, quint32 length) const
{
    if (m_hfs)
        return QString::fromLatin1(reinterpret_cast<const char*>(name), int(length));
    QString text(int(length), Qt::Uninitialized);
    for (quint32 u = 0; u < length; ++u)
        text[int(u)] = QChar(ReadBE16(name + 2 * u));
    return text;
}

CatalogLeafNode::Status CatalogLeafNode::Read(quint16 index, CatalogRecord* record) const
{
    const quint64 slot = quint64(m_size) - 2 - 2 * quint64(index);
    // The subtraction above wraps for a large index; the first test catches that before slot is
    // used.
    if (quint64(m_size) < 2 + 2 * quint64(index) || slot < kDescriptorBytes)
        return kEndNode;
    const quint32 offset = ReadBE16(m_node + slot);
    // The first record follows the descriptor directly, so any other offset means a damaged table.
    if (index == 0 && offset != kDescriptorBytes)
        return kEndNode;
    if (offset == 0 || offset > m_size)
        return kEndNode;
    return Parse(offset, m_size, record);
}

CatalogLeafNode::Status CatalogLeafNode::ReadAt(quint32 offset, CatalogRecord* record) const
{
    const quint32 limit = TableStart();
    if (m_hfs || offset < kDescriptorBytes || offset >= limit)
        return kEndNode;
    const Status status = Parse(offset, limit, record);
    // Parse checks just the 16 bytes of a folder that get read, but end counts all 88, so a record
    // running into the table is caught here.
    if ((status == kRecord || status == kThread) && record->end > limit)
        return kPassOver;
    return status;
}

// Reads the record at `offset`; every byte it reads lies before `limit`.
CatalogLeafNode::Status CatalogLeafNode::Parse(quint32 offset, quint32 limit, CatalogRecord* record) const
{
    // Key: length, parent ID, name length and name.
    const quint32 nameAt = offset + (m_hfs ? 7 : 8);
    if (nameAt > limit)
        return kEndNode;
    const unsigned char* key = m_node + offset;
    const quint32 keyLength = m_hfs ? key[0] : ReadBE16(key);
    const quint32 nameLength = m_hfs ? key[6] : ReadBE16(key + 6);
    quint32 dataAt = offset + (m_hfs ? 1 : 2) + keyLength;
    // Record data starts at an even byte: an HFS key of length 10 at offset 14 ends at 25, so its
    // data is at 26.
    dataAt += dataAt & 1;
    if (dataAt + (m_hfs ? 1 : 2) > limit)
        return kEndNode;
    const quint16 type = m_hfs ? m_node[dataAt] : ReadBE16(m_node + dataAt);
    if (type == 3 || type == 4) {
        record->type = type;
        record->parentId = ReadBE32(key + 2);
        record->keyLength = keyLength;
        // An HFS thread leaves with only type, parent ID and key length set.
        return m_hfs ? kPassOver : ParseThread(dataAt, limit, record);
    }
    if (type != 1 && type != 2)
        return kEndNode;
    const quint32 nameBytes = m_hfs ? nameLength : 2 * nameLength;
    if (nameLength > kMaxNameLength || quint64(nameAt) + nameBytes > limit
        || quint64(dataAt) + RecordBytes(type) > limit)
        return kEndNode;
    if (nameLength == 0)
        return kPassOver;

    record->type = type;
    record->parentId = ReadBE32(key + 2);
    record->keyLength = keyLength;
    record->data = m_node + dataAt;
    record->name = Name(m_node + nameAt, nameLength);
    // For HFS, id and end keep whatever the record held before.
    if (!m_hfs) {
        record->id = ReadBE32(record->data + 8);
        record->end = dataAt + (type == 1 ? kPlusFolderBytes : kPlusFileBytes);
    }
    return kRecord;
}

// An HFS+ thread record's body at `dataAt`: the item's parent and name.
CatalogLeafNode::Status CatalogLeafNode::ParseThread(quint32 dataAt, quint32 limit, CatalogRecord* record) const
{
    if (quint64(dataAt) + kPlusThreadFixedBytes > limit)
        return kPassOver;
    const unsigned char* d = m_node + dataAt;
    const quint32 nameLength = ReadBE16(d + 8);
    const quint64 end = quint64(dataAt) + kPlusThreadFixedBytes + 2 * quint64(nameLength);
    if (nameLength > kMaxNameLength || end > limit)
        return kPassOver;
    record->data = d;
    record->id = record->parentId;
    record->threadParentId = ReadBE32(d + 4);
    record->name = Name(d + kPlusThreadFixedBytes, nameLength);
    record->end = quint32(end);
    return kThread;
}

QString SwapCatalogSeparators(QString name)
{
    // The else keeps a swapped character from being swapped back: a/b:c becomes a:b/c.
    for (QChar& c : name) {
        if (c == QLatin1Char('/'))
            c = QLatin1Char(':');
        else if (c == QLatin1Char(':'))
            c = QLatin1Char('/');
    }
    return name;
}
