#include "recovery/engine/fs/fat/CDosPartition.h"

// Every sector of the cluster may end an HFS leaf node; the last sector's
// result decides whether the cluster is taken.
bool CDosPartition::ProbeHfsNodes(quint64 c, const unsigned char* d, quint32 held)
{
    const quint32 ss = m_dwSectorSize;
    const quint64 first = ClusterToSector(c);
    bool taken = false;
    for (quint32 k = 0; k < m_nSectorsPerCluster && quint64(k + 1) * ss <= held; ++k)
        taken = m_HfsNodes.Probe(first + k, d + quint64(k) * ss);
    return taken;
}
