#pragma once
#include "common/HfsCatalogNode.h"
#include "repair/engine/CatalogRecordStore.h"

#include <QByteArray>
#include <QString>

#include <functional>

// A folder or file record whose key-length field does not fit what follows
// it: its type, its ID and its bytes [offset, end). `parentId` and `name` are
// those of the key its own name length gives, when that key ends where the
// body begins; else 0 and empty.
struct GarbledKeyRecord {
    quint16 type = 0;
    quint32 id = 0;
    quint32 offset = 0;
    quint32 end = 0;
    quint32 parentId = 0;
    QString name;
    bool listed = false;   // in a slot of a sound offset table; else met by the walk of a node without one
};

// Finds the HFS+ catalog leaf records of one node's bytes. A node whose
// descriptor and offset table agree is read by its table, and the records it
// lists are live; its free space may still hold what a rename or a delete
// left, and what is found there is stale. A node whose table is lost is tried
// at every even byte instead. A record is taken when its fields are plausible
// and it ends inside the node, before the offset table. `found` gets each
// record that does not name itself as its parent, with the byte at which its
// key-length field lies and whether it is stale. `keyGarbled`, when given,
// gets, in a node that is a leaf by its descriptor or by another record it
// holds, each folder or file record that a sound table lists whose key does
// not fit its slot though its body does (its key is for the item's thread to
// give), and, in a node whose table is lost, each record between those the
// walk took whose key-length field alone is garbled: its key, by its name
// length, is then to be vouched for by the item's thread.
void SearchCatalogNode(const unsigned char* node, quint32 nodeSize,
                       const std::function<void(const CatalogRecord&, quint32 offset, bool stale)>& found,
                       const std::function<void(const GarbledKeyRecord&)>& keyGarbled = {});

// Whether a record that the leaf reader decoded at some position is plausible.
bool IsPlausibleCatalogRecord(CatalogLeafNode::Status status, const CatalogRecord& record);

// Which nodes of the old catalog its node map marks in use. The map counts
// only when the header node, every map node it chains to and the header's
// node counts agree; else every node is Unknown.
class CatalogNodeMap
{
public:
    using ReadNode = std::function<bool(quint32 nodeNumber, QByteArray* node)>;
    static CatalogNodeMap Read(const ReadNode& readNode, quint32 nodeSize, quint64 forkNodes);

    bool Readable() const { return m_totalNodes != 0; }
    NodeUse Use(quint32 node) const;

private:
    QByteArray m_bits;          // node 0 in the first byte's high bit
    quint32 m_totalNodes = 0;   // 0: no readable map
};
