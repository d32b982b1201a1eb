#pragma once
#include <QByteArray>
#include <QString>

// What a B-tree file read back from the volume shows: its header node, its node
// map (header map record and map nodes), the chain of its leaves and, for the
// catalog, the root folder's record and thread. Empty when the tree is sound;
// else what is wrong, in words.
QString WrittenTreeFault(const QByteArray& file, bool catalog);
