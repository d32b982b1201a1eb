/*
 * Saves an exFAT volume's scan state as header fields plus raw tables, and rebuilds it from them.
 * The tables follow in a fixed order, FAT, cluster map, NTFS records, and the reader takes their
 * lengths from the header alone, so header and tables must describe the same state. On loading,
 * RestoreFromScanFile has to come before ReadScanFileTables, which counts the FAT and map sections
 * in the sector size set there.
 */
#include "recovery/engine/fs/exfat/CexFAT.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/ForeignNodeSource.h"
#include "recovery/engine/fs/ScanRequest.h"
#include "recovery/engine/fs/scanfile/ScanFileFormat.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

// exFAT volumes in a scan file: the boot-sector geometry, copies of the two
// work files, the FAT and the cluster map, and the NTFS records the deep scan met.

namespace {

constexpr quint32 kChunkSectors = 256;

// Zero stands for a file that is not open, cannot be examined or is empty; callers then leave its
// section out.
quint64 WorkFileBytes(int fd)
{
    struct stat st {};
    return fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size > 0 ? quint64(st.st_size) : 0;
}

// Copies the first sectors of a work file; what a short file lacks is written as zeros.
void CopyWorkFile(ScanFile::Writer& out, int fd, quint64 sectors, quint32 sectorSize)
{
    std::vector<char> chunk(size_t(kChunkSectors) * sectorSize);
    for (quint64 done = 0; done < sectors && out.Ok();) {
        const quint64 n = qMin<quint64>(kChunkSectors, sectors - done);
        const size_t bytes = size_t(n * sectorSize);
        // The buffer is reused, so without this a short read would leave the previous chunk's
        // bytes in the tail.
        std::fill(chunk.begin(), chunk.begin() + qptrdiff(bytes), 0);
        size_t got = 0;
        while (got < bytes) {
            const ssize_t r = ::pread(fd, chunk.data() + got, bytes - got, off_t(done * sectorSize + got));
            if (r <= 0)
                break;
            got += size_t(r);
        }
        out.Write(chunk.data(), qint64(bytes));
        done += n;
    }
}

// Fills a work file from a section of the scan file.
bool FillWorkFile(ScanFile::Reader& in, int fd, quint64 bytes)
{
    // A work file that could not be opened arrives here as a negative descriptor, so callers need
    // no check of their own.
    if (fd < 0 || !in.Holds(bytes, 1))
        return false;
    std::vector<char> chunk(1 << 20);
    for (quint64 done = 0; done < bytes;) {
        const size_t n = size_t(qMin<quint64>(chunk.size(), bytes - done));
        if (!in.Read(chunk.data(), qint64(n)))
            return false;
        for (size_t put = 0; put < n;) {
            const ssize_t w = ::pwrite(fd, chunk.data() + put, n - put, off_t(done + put));
            if (w <= 0)
                return false;
            put += size_t(w);
        }
        done += n;
    }
    return true;
}

} // namespace

bool CexFAT::FillScanFileHeader(ScanFile::Header* h) const
{
    const quint64 mapBytes = WorkFileBytes(m_nClusterMapFile);
    h->Set32(0, m_dwFatLength);
    h->Set32(4, m_dwRootCluster);
    h->Set32(8, quint32(qMin<quint64>(mapBytes, 0xFFFFFFFFu)));
    h->Set32(20, quint32(m_NtfsRemnants.m_Records.size()));
    h->Set32(44, m_dwClusterCount);
    h->Set32(60, m_wNtfsClusterSectors);
    h->Set32(ScanFile::kExFatHeapOffset, m_dwClusterHeapOffset);
    h->Set8(88, 3);
    // 3 is kept as it is; any other state without a usable FAT copy becomes 2. Only 0 promises a
    // FAT section, under the same condition WriteScanFileTables tests.
    h->Set8(89, m_nFatMode == 3 ? 3 : m_nFatFile < 0 || m_nFatMode != 0 ? 2 : 0);
    h->Set8(91, m_bImageSource ? 1 : 0);
    h->Set32(98, m_dwFatOffset);
    h->Set64(142, m_qwStartSector);
    h->Set64(150, m_qwEndSector);
    h->Set64(158, m_qwTotalSectors);
    h->Set16(192, quint16(m_dwSectorsPerCluster));
    h->Set16(198, 8);
    h->Set32(ScanFile::kExFatSectorSizeOffset, m_dwSectorSize);
    return true;
}

void CexFAT::WriteScanFileTables(ScanFile::Writer& out) const
{
    if (!(m_nFatFile < 0 || m_nFatMode != 0))
        CopyWorkFile(out, m_nFatFile, m_dwFatLength, m_dwSectorSize);
    // Capped as in the header, then padded to whole sectors: a 1000-byte map takes 1024 bytes at
    // 512 per sector, while the header keeps 1000.
    const quint64 mapBytes = qMin<quint64>(WorkFileBytes(m_nClusterMapFile), 0xFFFFFFFFu);
    if (mapBytes)
        CopyWorkFile(out, m_nClusterMapFile, (mapBytes + m_dwSectorSize - 1) / m_dwSectorSize, m_dwSectorSize);
    const std::vector<NtfsRecordInfo>& records = m_NtfsRemnants.m_Records;
    if (!records.empty())
        out.Write(records.data(), qint64(records.size() * sizeof(NtfsRecordInfo)));
}

void CexFAT::RestoreFromScanFile(const ScanFile::Header& h)
{
    Cleanup();
    Reset();
    Initialize(App().ScanRequestFor(h.U64(142), h.U64(150), h.SourcePath(), h.U8(91) == 1));
    const quint32 sectorSize = h.U32(ScanFile::kExFatSectorSizeOffset);
    // Only a power of two from 512 to 4096 is accepted; 0 or 1000 becomes 512. Later code divides
    // by this value, so it must not be zero.
    m_dwSectorSize = sectorSize >= 512 && sectorSize <= 4096 && (sectorSize & (sectorSize - 1)) == 0 ? sectorSize : 512;
    m_nFsType = 3;
    m_qwTotalSectors = h.U64(158);
    // The stored sector count can lower the volume size but not raise it.
    m_qwVolumeBytes = qMin(m_qwVolumeBytes, m_qwTotalSectors * m_dwSectorSize);
    m_dwFatOffset = h.U32(98);
    m_dwFatLength = h.U32(0);
    m_dwClusterHeapOffset = h.U32(ScanFile::kExFatHeapOffset);
    m_dwClusterCount = m_dwVolumeClusters = h.U32(44);
    m_dwRootCluster = h.U32(4);
    m_dwSectorsPerCluster = h.U16(192);
    m_nFatMode = h.U8(89) == 2 || h.U8(89) == 3 ? h.U8(89) : 0;
    m_wNtfsClusterSectors = ScanFile::NtfsClusterSectors(h.U32(60));
    // Ids start just past the root cluster's number, or at 5 when no root is known, as in
    // ApplyFoundGeometry.
    m_dwNextId = m_dwRootCluster ? m_dwRootCluster + 1 : 5;
    GlobalApp& app = App();
    app.bQuickScan = h.U8(97) == 1;
    app.bDeepScan = h.U8(97) == 2;
    m_bDeepScan = app.bDeepScan;
}

bool CexFAT::ReadScanFileTables(ScanFile::Reader& in, const ScanFile::Header& h)
{
    if (h.U8(89) != 2 && h.U8(89) != 3) {
        m_nFatFile = OpenWorkFile("exFat");
        if (!FillWorkFile(in, m_nFatFile, quint64(h.U32(0)) * m_dwSectorSize))
            return false;
    }
    if (const quint32 mapBytes = h.U32(8)) {
        m_nClusterMapFile = OpenWorkFile("ClusterMap");
        // The padded section is read whole so that the reader stands at the NTFS records next; the
        // file is then cut back to its exact length.
        const quint64 whole = (quint64(mapBytes) + m_dwSectorSize - 1) / m_dwSectorSize * m_dwSectorSize;
        if (!FillWorkFile(in, m_nClusterMapFile, whole) || ::ftruncate(m_nClusterMapFile, off_t(mapBytes)) != 0)
            return false;
    }
    return in.ReadRecords(h.U32(20), &m_NtfsRemnants.m_Records);
}

ForeignNodeSource CexFAT::HfsNodeSource() const
{
    // The start is converted from source sectors to volume sectors: 2048 sectors of 512 bytes
    // become 256 of 4096. The fallback avoids dividing by zero before a geometry is set.
    const quint32 ss = m_dwSectorSize ? m_dwSectorSize : 512;
    return {m_strSourcePath, ss, m_qwStartSector * m_dwSourceSectorSize / ss, m_qwVolumeBytes / ss, ScanSerial()};
}
