#pragma once
#include <QByteArray>
#include <QtGlobal>

// HFS Plus B-tree nodes laid out by hand as the published format has them,
// for pasting into volumes.

// An extents-overflow leaf node of 4,096 bytes: descriptor, records of a
// 10-byte key and eight extents, offsets at the node's end.
QByteArray ExtentsLeaf(quint32 forward, quint32 back, int records, quint16 keyLength = 10,
                       quint32 firstStart = 100, quint32 count = 5);

// The header node (node 0) of a 4,096-byte B-tree whose keys are at most
// `maxKeyLength` bytes (10 for the extents tree, 516 for the catalog).
QByteArray TreeHeaderNode(quint16 maxKeyLength);

// An HFS Plus journal header: magic and endian mark as stored, then the size at byte 24.
QByteArray JournalHeader(quint64 size);
