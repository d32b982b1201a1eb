#pragma once
#include <QtGlobal>

#include <utility>
#include <vector>

struct StoredNTDIR;

// Where an entry's data lies on the source, in order: stretches as (byte from
// the source start, length in bytes). They may go on past the entry's size
// (to the end of its last cluster or block); readers stop at the size.
using ByteRuns = std::vector<std::pair<quint64, quint64>>;

// The start of a stretch that lies nowhere on the source and reads as zeros:
// a sparse run, or a part the file system never wrote.
constexpr quint64 kZeroRun = ~quint64(0);

// Appends a stretch, cut at `end` and joined to the last one when it follows it.
void AddByteRun(ByteRuns* runs, quint64 at, quint64 bytes, quint64 end);
// Appends a stretch of zeros, joined to a zero stretch before it.
void AddZeroRun(ByteRuns* runs, quint64 bytes);

// A file of a FAT folder met on another volume: one stretch from its first
// cluster, counted from that folder's data-area origin (sectors of the volume
// that starts at byte `volume`) with the cluster size the folder gave.
void AddRemnantRun(ByteRuns* runs, quint64 volume, const StoredNTDIR& e, quint64 sectorSize, quint64 end);
