#pragma once
#include <QtGlobal>

#include <functional>
#include <vector>

// Where an HFS Plus volume starts on a disk when no header, journal or map
// tells: a file whose first block holds a known signature places the volume
// at (the signature's sector) - (the fork's first block) * (block sectors).
// The start most files agree on wins: two of them at least and more than any
// other start that `fits` (the layout does not contradict it). One file alone
// places nothing: the volume's own blocks (its allocation bits, say), or
// random bytes inside a file, may begin with a signature's bytes as well.
// forkStarts are the first blocks of the files' data forks, signatures the
// absolute sectors where a signature begins; the start lies in [first, last].
bool HfsStartFromSignatures(std::vector<quint32> forkStarts, const std::vector<quint64>& signatures,
                            quint32 blockSectors, quint64 first, quint64 last,
                            const std::function<bool(quint64 start)>& fits, quint64* start);
