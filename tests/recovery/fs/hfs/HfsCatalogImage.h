#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

class MacFileSys;

// A small HFS Plus catalog made by hand: leaf nodes of folder and file records,
// written to an image file at block 1 and handed to a scanner as its catalog.
class HfsCatalogImage
{
public:
    static constexpr quint32 kNodeSize = 4096;

    void Folder(quint32 parent, quint32 id, const QString& name);
    // typeCreator: the 8 bytes of Finder type and creator ("hlnkhfs+", "fdrpMACS").
    void File(quint32 parent, quint32 id, const QString& name, quint64 size,
              const char* typeCreator = nullptr, quint32 special = 0, quint32 firstBlock = 0,
              quint32 blocks = 0);
    // The records from here on go to a new leaf node; returns its index.
    int NewNode();
    QByteArray& Node(int index) { return m_nodes[index]; }

    // Writes the image and sets the scanner's catalog geometry to it.
    void Attach(const QString& path, MacFileSys* fs) const;

private:
    void Add(quint32 parent, const QString& name, const QByteArray& data);

    QList<QByteArray> m_nodes;
};
