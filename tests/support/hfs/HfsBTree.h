#pragma once
#include <QByteArray>
#include <QList>
#include <QtGlobal>

// HFS Plus B-trees laid out as the published format has them: a header node,
// the leaf nodes in key order, then the index nodes level by level.

// The fields of a header node's header record.
struct HfsBTreeHeader {
    quint32 nodeSize = 4096;
    quint16 depth = 0;
    quint32 root = 0;
    quint32 leafRecords = 0;
    quint32 firstLeaf = 0;
    quint32 lastLeaf = 0;
    quint16 maxKeyLength = 0;
    quint32 totalNodes = 0;
    quint32 freeNodes = 0;
    quint32 clumpSize = 0;
    quint8 btreeType = 0;
    quint8 keyCompareType = 0;
    quint32 attributes = 0;
};

// Node 0: header record, user data record and map record, the map marking the
// nodes in use (totalNodes - freeNodes).
QByteArray BTreeHeaderNode(const HfsBTreeHeader& header);

// One record: its key (key length field first) and its data.
struct HfsBTreeRecord {
    QByteArray key;
    QByteArray data;
};

// Where a record went: its node and its offset inside that node.
struct HfsRecordPlace {
    quint32 node = 0;
    quint32 offset = 0;
};

struct HfsBTreeOptions {
    HfsBTreeHeader header;        // nodeSize, maxKeyLength, type, compare type, attributes
    int maxRecordsPerLeaf = 0;    // 0: as many as fit
    quint32 minNodes = 0;         // the file holds at least this many nodes
    quint32 nodesMultiple = 1;    // and a multiple of this many (whole allocation blocks)
};

struct HfsBTree {
    QByteArray bytes;                  // the whole file: totalNodes nodes
    HfsBTreeHeader header;             // as written into node 0
    QList<HfsRecordPlace> places;      // one per record, in the order given
    QList<quint32> indexNodes;         // node numbers of the index nodes
};

// Lays out records that are already in key order. Index keys are the keys as
// they stand when the variable-index-keys attribute (4) is set, else padded to
// maxKeyLength.
HfsBTree BuildBTree(const QList<HfsBTreeRecord>& records, const HfsBTreeOptions& options);
