// NTFS FILE records left in the clusters of an exFAT volume made over an NTFS
// one: collected by the deep walk, listed under "NTFS Folder(s)" by the tree
// builder the FAT scanner uses too.
#include "recovery/engine/fs/exfat/CexFAT.h"

#include "common/FileSystemCodes.h"
#include "common/SectorRead.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/tagNTDIR.h"

namespace {

// Records lie on 512-byte boundaries whatever this volume's sector size.
constexpr quint32 kRecordSector = 512;

} // namespace

// The cluster's 512-byte pieces (held bytes from the cluster's start): true
// when the last one examined belongs to a FILE record.
bool CexFAT::CollectNtfsRecords(const unsigned char* cluster, quint32 bytes, quint32 held, quint64 firstSector)
{
    const quint64 first = firstSector * (m_dwSectorSize / kRecordSector);
    bool claimed = false;
    for (quint32 at = 0; at + kRecordSector <= bytes; at += kRecordSector) {
        claimed = m_NtfsRemnants.Collect(first + at / kRecordSector, cluster + at, held - at);
        if (claimed && at + kRecordSector < bytes)
            at += kRecordSector;
    }
    return claimed;
}

void CexFAT::AddNtfsFolders()
{
    if (m_NtfsRemnants.m_Records.empty())
        return;
    const quint64 startByte = m_qwStartSector * m_dwSourceSectorSize;
    const quint64 start = startByte / kRecordSector;
    NtfsRemnantTree::Host host;
    host.readRecord = [this, start](quint64 sector, unsigned char* record) {
        return sector <= m_qwVolumeBytes / kRecordSector
               && ReadDiskForUnicode(m_strSourcePath, qint64(start + sector), record, kNtfsRecordBytes,
                                     m_fd > 0 ? m_fd : 0, kRecordSector) == kNtfsRecordBytes;
    };
    host.listEntry = [this](tagNTDIR* entry, char16_t* name) {
        entry->bFileSystemCode = kEntryNtfs;
        ListEntry(entry, name);
    };
    host.takeId = [this] { return m_dwNextId++; };
    host.volumeBytes = m_qwVolumeBytes;
    host.sectorSize = kRecordSector;
    host.sourcePath = m_strSourcePath;
    host.startSector = start;
    host.endSector = start + m_qwVolumeBytes / kRecordSector;
    host.image = m_bImageSource != 0;
    host.stop = Request().stop;
    m_wNtfsClusterSectors = m_NtfsRemnants.VoteClusterSize(host);
    m_NtfsRemnants.AddFolders(host);
    m_NtfsRemnants.ClearFolders();
}
