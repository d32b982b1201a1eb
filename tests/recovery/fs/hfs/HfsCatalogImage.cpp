/*
 * Builds HFS Plus catalog leaf nodes in memory, one record at a time, and writes them to an image
 * file that a MacFileSys then takes as its catalog. Folder and File fill a fixed-size record and
 * hand it to Add, which puts it into the last node. Attach must come after them, since it writes
 * the nodes as they stand at that moment.
 */
#include "HfsCatalogImage.h"

#include "recovery/fs/hfs/MacFileSys.h"

#include <QFile>
#include <QtEndian>

#include <cstring>

namespace {

void Put16(QByteArray* b, int at, quint16 v) { qToBigEndian(v, b->data() + at); }
void Put32(QByteArray* b, int at, quint32 v) { qToBigEndian(v, b->data() + at); }
void Put64(QByteArray* b, int at, quint64 v) { qToBigEndian(v, b->data() + at); }

} // namespace

int HfsCatalogImage::NewNode()
{
    QByteArray node(kNodeSize, '\0');
    node[8] = char(0xFF);   // leaf
    node[9] = 1;            // height
    Put16(&node, kNodeSize - 2, 14);
    m_nodes.append(node);
    return m_nodes.size() - 1;
}

// The offset table grows backwards from the node's end, and the slot after the last record's gives
// the start of the free space. In a new node that is 14. A folder named "Volume" has key length 6
// + 12 = 18, so its data start at 14 + 2 + 18 = 34, and the new free offset, 34 + 88 = 122, goes
// into the next slot, at byte 4092.
void HfsCatalogImage::Add(quint32 parent, const QString& name, const QByteArray& data)
{
    if (m_nodes.isEmpty())
        NewNode();
    QByteArray& node = m_nodes.last();
    const quint16 count = qFromBigEndian<quint16>(node.constData() + 10);
    const int at = qFromBigEndian<quint16>(node.constData() + kNodeSize - 2 - 2 * count);
    const int keyLength = 6 + 2 * int(name.size());
    Put16(&node, at, quint16(keyLength));
    Put32(&node, at + 2, parent);
    Put16(&node, at + 6, quint16(name.size()));
    for (int i = 0; i < name.size(); ++i)
        Put16(&node, at + 8 + 2 * i, name[i].unicode());
    std::memcpy(node.data() + at + 2 + keyLength, data.constData(), size_t(data.size()));
    Put16(&node, 10, quint16(count + 1));
    Put16(&node, kNodeSize - 4 - 2 * count, quint16(at + 2 + keyLength + data.size()));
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
    if (typeCreator)
        std::memcpy(rec.data() + 48, typeCreator, 8);
    Put64(&rec, 88, size);
    Put32(&rec, 104, firstBlock);
    Put32(&rec, 108, blocks);
    Add(parent, name, rec);
}

void HfsCatalogImage::Attach(const QString& path, MacFileSys* fs) const
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(QByteArray(kNodeSize, '\0'));   // block 0
        for (const QByteArray& node : m_nodes)
            f.write(node);
        // Extends the image to 64 blocks, the 512 sectors given below as the volume's size. Block
        // 0 is taken, so up to 63 nodes fit.
        f.resize(qint64(kNodeSize) * 64);
    }
    fs->m_wCatalogNodeSize = qint16(kNodeSize);
    fs->m_VolumeHeader.blockSize = kNodeSize;
    fs->m_dwSectorsPerBlock = kNodeSize / 512;
    fs->m_llVolumeStart = 0;
    fs->m_llVolumeSectors = 64 * kNodeSize / 512;
    fs->m_bHfsVolume = 0;
    fs->m_strDevicePath = path;
    fs->m_pCatalogRuns.Free();
    fs->m_pCatalogRuns.Append(1, quint32(m_nodes.size()));
}
