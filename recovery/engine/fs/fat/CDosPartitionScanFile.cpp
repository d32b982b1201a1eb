#include "recovery/engine/fs/fat/CDosPartition.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/ScanRequest.h"
#include "recovery/engine/fs/scanfile/ScanFileFormat.h"

// FAT volumes in a scan file: the boot-sector geometry, one FAT copy, the
// cluster map and the NTFS records the deep scan met.

bool CDosPartition::FillScanFileHeader(ScanFile::Header* h) const
{
    h->Set32(0, m_dwSectorsPerFat);
    h->Set32(4, m_nFatType == 2 ? m_dwRootCluster : 0);
    h->Set32(8, quint32(m_ClusterMap.size()));
    h->Set32(20, quint32(m_NtfsRemnants.m_Records.size()));
    h->Set8(87, m_nSectorsPerCluster);
    h->Set8(88, m_nFatType);
    // Without a FAT copy the section is left out, and the header says so.
    h->Set8(89, m_nFatSource == 2 || m_Fat.isEmpty() ? 2 : 0);
    h->Set8(91, m_bImageSource ? 1 : 0);
    h->Set8(ScanFile::kFatCountOffset, m_nFatCount);
    h->Set32(98, quint32(m_dwReservedSectors));
    h->Set32(102, m_nFatType == 2 ? 0 : m_dwRootDirSectors);
    h->Set64(142, m_qwStartSector);
    h->Set64(150, m_qwEndSector);
    h->Set64(158, m_qwTotalSectors);
    h->Set16(192, m_wNtfsSectorsPerCluster);
    h->Set16(198, 8);
    return true;
}

void CDosPartition::WriteScanFileTables(ScanFile::Writer& out) const
{
    if (!(m_nFatSource == 2 || m_Fat.isEmpty())) {
        // The section is as long as the header says, whatever the copy held.
        const qint64 bytes = qint64(m_dwSectorsPerFat) * m_dwSectorSize;
        const qint64 held = qMin<qint64>(bytes, m_Fat.size());
        out.Write(m_Fat.constData(), held);
        out.WriteZeros(bytes - held);
    }
    if (!m_ClusterMap.empty())
        out.Write(m_ClusterMap.data(), qint64(m_ClusterMap.size()));
    if (!m_NtfsRemnants.m_Records.empty())
        out.Write(m_NtfsRemnants.m_Records.data(), qint64(m_NtfsRemnants.m_Records.size() * sizeof(NtfsRecordInfo)));
}

void CDosPartition::RestoreFromScanFile(const ScanFile::Header& h)
{
    Reset();
    Initialize(App().ScanRequestFor(h.U64(142), h.U64(150), h.SourcePath(), h.U8(91) == 1));
    m_qwTotalSectors = h.U64(158);
    m_nSectorsPerCluster = h.U8(87);
    m_nFatType = h.U8(88) <= 2 ? h.U8(88) : 0;
    m_nFatSource = h.U8(89) == 2 ? 2 : 0;
    m_dwReservedSectors = qint32(h.U32(98));
    m_dwRootDirSectors = h.U32(102);
    m_dwRootCluster = h.U32(4);
    m_dwSectorsPerFat = h.U32(0);
    m_nFatCount = h.U8(ScanFile::kFatCountOffset) ? h.U8(ScanFile::kFatCountOffset) : 2;
    m_wNtfsSectorsPerCluster = ScanFile::NtfsClusterSectors(h.U16(192));
    GlobalApp& app = App();
    app.bQuickScan = h.U8(97) == 1;
    app.bDeepScan = h.U8(97) == 2;
    m_bDeepScan = app.bDeepScan;
}

bool CDosPartition::ReadScanFileTables(ScanFile::Reader& in, const ScanFile::Header& h)
{
    m_Fat.clear();
    if (h.U8(89) != 2) {
        const quint64 bytes = quint64(h.U32(0)) * m_dwSectorSize;
        if (!in.Holds(bytes, 1))
            return false;
        m_Fat = QByteArray(qsizetype(bytes), '\0');
        if (!in.Read(m_Fat.data(), qint64(bytes)))
            return false;
        m_Fat.truncate(qsizetype(FatBytes()));
    }
    SetFatEntries();
    m_ClusterMap.clear();
    if (const quint32 mapBytes = h.U32(8)) {
        if (!in.Holds(mapBytes, 1))
            return false;
        m_ClusterMap.resize(mapBytes);
        if (!in.Read(m_ClusterMap.data(), mapBytes))
            return false;
    }
    return in.ReadRecords(h.U32(20), &m_NtfsRemnants.m_Records);
}
