#pragma once
#include <QByteArray>

// The checksum an HFS Plus journal header or block list header carries over
// its first `length` bytes (with its own checksum field zero).
quint32 JournalChecksum(const QByteArray& bytes, int length);
