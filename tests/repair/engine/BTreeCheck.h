#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

// An independent reader of HFS Plus B-tree files, laid out as TN1150 has them,
// for the tests of the tree writers.

// Compares two keys, each given from its key-length field: <0, 0 or >0.
using BTreeKeyCompare = std::function<int(const uchar* a, const uchar* b)>;

// A catalog key compare with the volume's compare type.
BTreeKeyCompare CatalogKeyCompare(quint8 keyCompareType);

struct BTreeLeafRecord {
    quint32 node = 0;
    QByteArray bytes;   // key and data, as far as the next record's offset
};

struct BTreeCheck {
    QStringList faults;          // empty for a sound tree
    quint16 depth = 0;
    quint32 root = 0;
    quint32 nodes = 0;           // nodes in use
    quint32 mapNodes = 0;
    QList<quint32> leaves;       // in sibling order
    QList<BTreeLeafRecord> records;
};

// Checks a whole tree file: header record and offsets, every node's offsets
// table, index keys equal to their child's first key, strictly increasing keys,
// heights, sibling chains per level, first/last leaf, leafRecords, the map bits
// of every node in use (header map and map nodes) and freeNodes.
BTreeCheck CheckBTree(const QByteArray& tree, const BTreeKeyCompare& compare);

// A catalog record's key fields.
quint32 CatalogKeyParent(const QByteArray& record);
QString CatalogKeyName(const QByteArray& record);
