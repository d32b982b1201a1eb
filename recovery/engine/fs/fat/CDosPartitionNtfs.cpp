// NTFS FILE records left in the free clusters of a FAT volume made over an
// NTFS one: collected by the deep walk, listed under "NTFS Folder(s)" with
// the folder tree their parent references still give.
#include "recovery/engine/fs/fat/CDosPartition.h"

#include "recovery/engine/app/GlobalApp.h"

#include <algorithm>
#include <cstring>
#include <vector>

bool CDosPartition::ReadNtfsRecord(quint64 sector, unsigned char* record)
{
    const quint32 sectors = std::max<quint32>(quint32(kNtfsRecordBytes) / m_dwSectorSize, 1);
    std::vector<unsigned char> buffer(size_t(sectors) * m_dwSectorSize, 0);
    const bool read = ReadSectors(sector, sectors, buffer.data(), 0);
    std::memcpy(record, buffer.data(), kNtfsRecordBytes);
    return read;
}

void CDosPartition::AddNtfsFolders()
{
    if (m_NtfsRemnants.m_Records.empty())
        return;
    NtfsRemnantTree::Host host;
    host.readRecord = [this](quint64 sector, unsigned char* record) { return ReadNtfsRecord(sector, record); };
    host.listEntry = [this](tagNTDIR* entry, char16_t* name) { ListEntry(entry, name, true, tr(" Entries Found"), 2); };
    host.takeId = [this] { return m_dwNextId++; };
    host.volumeBytes = m_qwTotalSectors * m_dwSectorSize;
    host.sectorSize = m_dwSectorSize;
    host.sourcePath = m_strSourcePath;
    host.startSector = m_qwStartSector;
    host.endSector = m_qwEndSector;
    host.image = m_bImageSource != 0;
    host.stop = Request().stop;
    m_wNtfsSectorsPerCluster = m_NtfsRemnants.VoteClusterSize(host);
    m_NtfsRemnants.AddFolders(host);
}
