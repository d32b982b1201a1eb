/*
 * Builds the ordered list of stretches an entry's data is read from, joining a new stretch to the
 * last one when they touch, so a contiguous file stays one run however many clusters it was added
 * in.
 */
#include "recovery/engine/fs/ByteRuns.h"

#include "recovery/engine/results/tagNTDIR.h"

void AddByteRun(ByteRuns* runs, quint64 at, quint64 bytes, quint64 end)
{
    if (at >= end || bytes == 0)
        return;
    bytes = qMin(bytes, end - at);
    // A zero run's start is a marker: adding its length would wrap to a small number that could
    // match a real offset.
    if (!runs->empty() && runs->back().first != kZeroRun && runs->back().first + runs->back().second == at)
        runs->back().second += bytes;
    else
        runs->emplace_back(at, bytes);
}

void AddZeroRun(ByteRuns* runs, quint64 bytes)
{
    if (bytes == 0)
        return;
    if (!runs->empty() && runs->back().first == kZeroRun)
        runs->back().second += bytes;
    else
        runs->emplace_back(kZeroRun, bytes);
}

void AddRemnantRun(ByteRuns* runs, quint64 volume, const StoredNTDIR& e, quint64 sectorSize, quint64 end)
{
    const quint64 first = quint64(e.llLocation) & 0xFFFFFFFFu;
    const quint64 start = e.llOrigin + quint64(e.bSectorsPerCluster) * first;
    AddByteRun(runs, volume + start * sectorSize, e.llSize, end);
}
