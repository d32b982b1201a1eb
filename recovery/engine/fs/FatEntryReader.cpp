/*
 * Uses a CDosPartition purely as a parser of directory slots. The constructor sets the geometry by
 * hand instead of reading it from a boot sector, SetOrigin moves the data area to the folder at
 * hand, and ParseDirEntry passes one slot through.
 */
#include "recovery/engine/fs/FatEntryReader.h"

#include "recovery/engine/fs/fat/CDosPartition.h"

#include <algorithm>

FatEntryReader::FatEntryReader(const ScanRequest& request, quint32 sectorSize, quint8 sectorsPerCluster,
                               quint32 clusterLimit)
    : m_fat(std::make_unique<CDosPartition>())
{
    m_fat->Initialize(request);
    m_fat->m_dwSectorSize = sectorSize;
    m_fat->m_nSectorsPerCluster = sectorsPerCluster;
    m_fat->m_nFatType = 2;
    // With no FAT copies and no root directory sectors, the reserved sectors alone decide where
    // the data area starts.
    m_fat->m_nFatCount = 0;
    m_fat->m_dwSectorsPerFat = 0;
    m_fat->m_dwRootDirSectors = 0;
    m_fat->m_dwFatEntries = clusterLimit;
}

FatEntryReader::~FatEntryReader() = default;

// With origin 1000 and 8 sectors per cluster, the reserved count is 1016, where cluster 2 lies,
// and cluster 5 comes out at 1040.
void FatEntryReader::SetOrigin(quint64 origin)
{
    // The data area, where cluster 2 lies, follows the reserved sectors alone.
    m_fat->m_dwReservedSectors = qint32(origin + 2 * quint64(m_fat->m_nSectorsPerCluster));
}

bool FatEntryReader::ParseDirEntry(const unsigned char* buffer, quint32 length, quint32 offset, tagNTDIR* entry,
                                   char16_t* name, quint32 dirCluster, quint32* nextId)
{
    // The caller owns the id counter and lends it for one slot; taking the larger value afterwards
    // keeps it from going back.
    m_fat->m_dwNextId = *nextId;
    const bool usable = m_fat->ParseDirEntry(buffer, length, offset, entry, 0, name, dirCluster, false);
    *nextId = std::max(*nextId, m_fat->m_dwNextId);
    return usable;
}
