/*
 * Holds the arithmetic that turns stored run offsets into sectors, a bounded name copy and the
 * search of free-cluster runs.
 */
#include "recovery/engine/fs/ntfs/NtfsRecords.h"

#include <algorithm>
#include <cstring>

void CopyEntryName(const QString& text, char16_t* name)
{
    const int units = std::min<int>(text.size(), kNtfsNameUnits);
    std::memcpy(name, text.utf16(), size_t(units) * 2);
    name[units] = 0;
}

qint64 RunSignedOffset(quint32 rawOffset, quint8 width)
{
    if (width == 0 || width > 4)
        return 0;
    // Handled apart because shifting a 32-bit 1 by 32 is undefined.
    if (width == 4)
        return static_cast<qint32>(rawOffset);
    const quint32 bits = 8u * width;
    const quint32 value = rawOffset & ((1u << bits) - 1);
    // Sign-extends the field: width 1 with 0xF0 is 240, its top bit is set, and 240 - 256 gives
    // -16.
    return (value & (1u << (bits - 1))) ? qint64(value) - (qint64(1) << bits) : qint64(value);
}

qint64 RunStartSector(qint64 previousStart, quint8 mark, quint32 rawOffset, quint8 width,
                      quint16 sectorsPerCluster)
{
    if (mark == 'S')
        return qint64(sectorsPerCluster) * qint64(width ? rawOffset : 0);
    if (width == 0)
        return previousStart;
    return previousStart + qint64(sectorsPerCluster) * RunSignedOffset(rawOffset, width);
}

// The cursor only moves forward: a run of 4 clusters from 100 holds 103, and asking for 104 leaves
// it behind.
bool FreeRunCursor::Holds(quint64 cluster)
{
    // The run's last free cluster is start + count - 1: the one past it is allocated.
    while (m_next < m_runs.size() && m_runs[m_next].dwStartCluster <= cluster &&
           quint64(m_runs[m_next].dwStartCluster) + m_runs[m_next].dwCount <= cluster)
        ++m_next;
    return m_next < m_runs.size() && m_runs[m_next].dwStartCluster <= cluster;
}

bool IsClusterInFreeRuns(const std::vector<FreeClusterRun>& runs, quint64 cluster)
{
    // A new cursor for each call, so clusters may be asked for in any order.
    return FreeRunCursor(runs).Holds(cluster);
}
