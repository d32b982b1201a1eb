#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <utility>

// A small HFS Plus catalog made by hand: leaf nodes of folder and file records
// in the order given, written to an image file at block 1 (a scanner's catalog),
// or written as the catalog of a whole HFS Plus volume.
class HfsCatalogImage
{
public:
    explicit HfsCatalogImage(quint32 nodeSize = 4096) : m_nodeSize(nodeSize) {}

    void Folder(quint32 parent, quint32 id, const QString& name);
    // typeCreator: the 8 bytes of Finder type and creator ("hlnkhfs+", "fdrpMACS").
    void File(quint32 parent, quint32 id, const QString& name, quint64 size,
              const char* typeCreator = nullptr, quint32 special = 0, quint32 firstBlock = 0,
              quint32 blocks = 0);
    // The thread record of a folder or file, by which The Sleuth Kit finds it.
    void Thread(quint32 id, quint32 parent, const QString& name, bool folder);
    // Bytes the volume holds from a block on: a file's data.
    void Data(quint32 firstBlock, const QByteArray& bytes);
    // The records from here on go to a new leaf node; returns its index.
    int NewNode();
    QByteArray& Node(int index) { return m_nodes[index]; }

    quint32 NodeSize() const { return m_nodeSize; }
    int NodeCount() const { return int(m_nodes.size()); }
    // Writes an image of 64 nodes: an empty node 0, then the leaf nodes.
    bool WriteNodes(const QString& path) const;
    // Writes an HFS Plus volume of 4096-byte blocks: a volume header, an empty
    // extents overflow file, the catalog (a header node, then the leaf nodes)
    // and the data. Returns its length in 512-byte sectors.
    quint64 WriteVolume(const QString& path) const;

private:
    void Add(quint32 parent, const QString& name, const QByteArray& data);

    quint32 m_nodeSize;
    QList<QByteArray> m_nodes;
    QList<std::pair<quint32, QByteArray>> m_data;
};
