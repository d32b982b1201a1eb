/*
 * Builds catalog leaf nodes in memory and writes them to disk in one of two shapes. Folder, File
 * and Thread each fill a record body and hand it to Add, which appends it to the last node in call
 * order, without sorting. NewNode starts a further node. WriteNodes writes just the nodes, while
 * WriteVolume wraps them in a volume together with the blocks given to Data.
 */
#include "HfsCatalogImage.h"

#include "HfsBTree.h"

#include <QFile>
#include <QtEndian>

#include <cstring>

namespace {

void Put16(QByteArray* b, int at, quint16 v) { qToBigEndian(v, b->data() + at); }
void Put32(QByteArray* b, int at, quint32 v) { qToBigEndian(v, b->data() + at); }
void Put64(QByteArray* b, int at, quint64 v) { qToBigEndian(v, b->data() + at); }

constexpr quint32 kBlockSize = 4096;

// A B-tree header node: root, first and last leaf are node 1 when the tree has leaves.
QByteArray HeaderNode(quint32 nodeSize, quint32 totalNodes)
{
    HfsBTreeHeader h;
    h.nodeSize = nodeSize;
    const quint32 leaf = totalNodes > 1 ? 1 : 0;
    h.depth = quint16(leaf);
    h.root = h.firstLeaf = h.lastLeaf = leaf;
    h.maxKeyLength = 516;
    h.totalNodes = totalNodes;
    return BTreeHeaderNode(h);
}

// A fork record of one extent.
void PutFork(QByteArray* header, int at, quint32 firstBlock, quint32 blocks)
{
    Put64(header, at, quint64(blocks) * kBlockSize);
    Put32(header, at + 12, blocks);
    Put32(header, at + 16, firstBlock);
    Put32(header, at + 20, blocks);
}

} // namespace

int HfsCatalogImage::NewNode()
{
    QByteArray node(m_nodeSize, '\0');
    node[8] = char(0xFF);   // leaf
    node[9] = 1;            // height
    // Even an empty node needs this entry: Add reads it to place the first record, right after the
    // 14-byte descriptor.
    Put16(&node, m_nodeSize - 2, 14);
    m_nodes.append(node);
    return m_nodes.size() - 1;
}

void HfsCatalogImage::Add(quint32 parent, const QString& name, const QByteArray& data)
{
    if (m_nodes.isEmpty())
        NewNode();
    QByteArray& node = m_nodes.last();
    const quint16 count = qFromBigEndian<quint16>(node.constData() + 10);
    // The entry after those of the existing records holds the start of the free space: for 2
    // records in a 4096-byte node it is at 4090. The new record goes there, and the next free
    // start is stored at 4088.
    const int at = qFromBigEndian<quint16>(node.constData() + m_nodeSize - 2 - 2 * count);
    // Leaves out the length field's own two bytes: 4 for the parent, 2 for the name count and 2
    // per character, so "ab" gives 10 and its data starts 12 bytes in.
    const int keyLength = 6 + 2 * int(name.size());
    Put16(&node, at, quint16(keyLength));
    Put32(&node, at + 2, parent);
    Put16(&node, at + 6, quint16(name.size()));
    for (int i = 0; i < name.size(); ++i)
        Put16(&node, at + 8 + 2 * i, name[i].unicode());
    std::memcpy(node.data() + at + 2 + keyLength, data.constData(), size_t(data.size()));
    Put16(&node, 10, quint16(count + 1));
    Put16(&node, m_nodeSize - 4 - 2 * count, quint16(at + 2 + keyLength + data.size()));
}

void HfsCatalogImage::Folder(quint32 parent, quint32 id, const QString& name)
{
    QByteArray rec(88, '\0');
    Put16(&rec, 0, 1);
    Put32(&rec, 8, id);
    Put32(&rec, 12, 3000000000u);
    Add(parent, name, rec);
}

void HfsCatalogImage::File(quint32 parent, quint32 id, const QString& name, quint64 size,
                           const char* typeCreator, quint32 special, quint32 firstBlock, quint32 blocks)
{
    QByteArray rec(248, '\0');
    Put16(&rec, 0, 2);
    Put32(&rec, 8, id);
    Put32(&rec, 16, 3000000000u);
    Put32(&rec, 44, special);
    // With a null typeCreator these bytes stay zero; otherwise exactly eight are read, and no
    // terminator is needed.
    if (typeCreator)
        std::memcpy(rec.data() + 48, typeCreator, 8);
    Put64(&rec, 88, size);
    Put32(&rec, 100, blocks);
    Put32(&rec, 104, firstBlock);
    Put32(&rec, 108, blocks);
    Add(parent, name, rec);
}

void HfsCatalogImage::Thread(quint32 id, quint32 parent, const QString& name, bool folder)
{
    QByteArray rec(10 + 2 * int(name.size()), '\0');
    Put16(&rec, 0, folder ? 3 : 4);
    Put32(&rec, 4, parent);
    Put16(&rec, 8, quint16(name.size()));
    for (int i = 0; i < name.size(); ++i)
        Put16(&rec, 10 + 2 * i, name[i].unicode());
    // The key is the item's own id with an empty name, the reverse of Folder and File, so a lookup
    // by id yields the parent and the name.
    Add(id, QString(), rec);
}

void HfsCatalogImage::Data(quint32 firstBlock, const QByteArray& bytes)
{
    m_data.append({firstBlock, bytes});
}

bool HfsCatalogImage::WriteNodes(const QString& path) const
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QByteArray(m_nodeSize, '\0'));
    for (const QByteArray& node : m_nodes)
        f.write(node);
    // The file is 64 nodes long whatever was added: shorter content is extended, longer content is
    // cut.
    return f.resize(qint64(m_nodeSize) * 64);
}

quint64 HfsCatalogImage::WriteVolume(const QString& path) const
{
    constexpr quint32 extentsFirst = 1;
    constexpr quint32 extentsBlocks = 1;
    constexpr quint32 catalogFirst = extentsFirst + extentsBlocks;
    const quint32 totalNodes = quint32(m_nodes.size()) + 1;
    const quint32 catalogBlocks = totalNodes * m_nodeSize / kBlockSize;
    // Block 0 holds the volume header, block 1 the extents tree, and the catalog starts at 2.
    // Three 4096-byte leaf nodes and the header node take 4 blocks, so the total is 2 + 4 + 1 = 7
    // and the method returns 56 sectors.
    quint32 totalBlocks = catalogFirst + catalogBlocks + 1;
    // Data beyond that end enlarges the volume: 5000 bytes at block 10 round up to 2 blocks, so
    // the total becomes at least 12.
    for (const auto& [first, bytes] : m_data)
        totalBlocks = qMax<quint32>(totalBlocks, first + quint32((bytes.size() + kBlockSize - 1) / kBlockSize));

    QByteArray header(512, '\0');
    header.replace(0, 2, "H+");
    Put16(&header, 2, 4);
    Put32(&header, 40, kBlockSize);
    Put32(&header, 44, totalBlocks);
    PutFork(&header, 192, extentsFirst, extentsBlocks);
    PutFork(&header, 272, catalogFirst, catalogBlocks);

    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return 0;
    f.seek(1024);
    f.write(header);
    f.seek(qint64(extentsFirst) * kBlockSize);
    f.write(HeaderNode(kBlockSize, 1));
    f.seek(qint64(catalogFirst) * kBlockSize);
    f.write(HeaderNode(m_nodeSize, totalNodes));
    for (const QByteArray& node : m_nodes)
        f.write(node);
    // Comes after the catalog, so bytes given for the same blocks replace what was written there.
    for (const auto& [first, bytes] : m_data) {
        f.seek(qint64(first) * kBlockSize);
        f.write(bytes);
    }
    f.resize(qint64(totalBlocks) * kBlockSize);
    return quint64(totalBlocks) * kBlockSize / 512;
}
