#include "recovery/engine/fs/exfat/CexFAT.h"

// Nodes are probed in the volume's own sectors; a volume that does not start
// on one of them (a 4 KiB-sector volume at an odd 512-byte offset) is not probed.
bool CexFAT::OpenHfsProbe()
{
    const quint64 startByte = m_qwStartSector * m_dwSourceSectorSize;
    if (m_dwSectorSize == 0 || startByte % m_dwSectorSize)
        return false;
    return m_HfsNodes.Open(m_strSourcePath, m_dwSectorSize, startByte / m_dwSectorSize,
                           m_qwVolumeBytes / m_dwSectorSize, ScanSerial(), Request().stop);
}

// Every sector of the cluster may end an HFS leaf node; the last sector's
// result decides whether the cluster is taken.
bool CexFAT::ProbeHfsNodes(const unsigned char* cluster, quint32 bytes, quint64 firstSector)
{
    bool taken = false;
    for (quint32 k = 0; quint64(k + 1) * m_dwSectorSize <= bytes; ++k)
        taken = m_HfsNodes.Probe(firstSector + k, cluster + quint64(k) * m_dwSectorSize);
    return taken;
}
