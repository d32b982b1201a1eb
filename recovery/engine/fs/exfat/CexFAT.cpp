// The scanner object, its boot-sector step and the order of the scan phases.
#include "recovery/engine/fs/exfat/CexFAT.h"

#include "common/ByteOrder.h"
#include "common/Drive.h"
#include "common/FileSystemCodes.h"
#include "common/SectorRead.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/ScanResultsLink.h"

#include <cstring>

namespace {
constexpr quint32 kBootBytes = 512;
constexpr quint32 kBackupBootSector = 12;
} // namespace

// The members start as Reset leaves them; the program's scan counters belong
// to the running scan and are not touched here.
CexFAT::CexFAT()
    : FatFamilyScanner(nullptr)
{
}

CexFAT::~CexFAT()
{
    Cleanup();
}

void CexFAT::Reset()
{
    m_qwVolumeBytes = 0;
    m_dwFatOffset = m_dwFatLength = m_dwClusterHeapOffset = m_dwClusterCount = m_dwVolumeClusters = m_dwRootCluster = 0;
    m_dwSectorsPerCluster = m_dwBitmapCluster = m_dwMapBits = 0;
    m_dwSectorSize = 512;
    m_nFsType = m_nFatMode = 0;
    m_bDeepScan = 0;
    m_bRawDataMade = 0;
    m_dwRawDataId = 0;
    ResetScanCounts();
}

void CexFAT::Initialize(const ScanRequest& request)
{
    TakeSource(request);
    m_nFsType = request.partitionType;
    m_dwSourceSectorSize = request.sectorSize;
    m_dwSectorSize = 512;
    m_qwVolumeBytes = HeldSectors(request.path, request.startSector, request.endSector, request.sectorSize) * m_dwSourceSectorSize;
    m_qwTotalSectors = m_qwVolumeBytes / 512;
}

void CexFAT::Cleanup()
{
    CloseSource();
    m_HfsNodes.Clear();
    m_NtfsRemnants.Clear();
    CloseWorkFiles();
    m_ChainSeen.clear();
    m_Folders.clear();
    m_Queue.clear();
    m_Visited.clear();
    m_Queued.clear();
    m_FoundDirClusters.clear();
    m_SetTails.clear();
    m_FoundFatDirs.clear();
    m_FatClustersWalked.clear();
    m_Covered.clear();
    m_CarvedTypeFolders.clear();
}

void CexFAT::SetPhase(const QString& text, qint32 kind)
{
    FatFamilyScanner::SetPhase(text, kind);
    emit ResetProgress();
}

// The geometry is the boot sector's own: sector size, cluster size and the
// heap's place come from their fields, and must describe a heap and a FAT that
// fit inside the volume.
bool CexFAT::ParseBootSector(const unsigned char* sector, ExFatGeometry* g)
{
    *g = ExFatGeometry();
    const quint8 sectorShift = sector[108];
    const quint8 clusterShift = sector[109];
    if (sectorShift < 9 || sectorShift > 12 || clusterShift > 25 - sectorShift)
        return false;
    g->qwVolumeLength = ReadLE64(sector + 72);
    g->dwFatOffset = ReadLE32(sector + 80);
    g->dwFatLength = ReadLE32(sector + 84);
    g->dwClusterHeapOffset = ReadLE32(sector + 88);
    g->dwClusterCount = ReadLE32(sector + 92);
    g->dwRootCluster = ReadLE32(sector + 96);
    g->dwSectorSize = 1u << sectorShift;
    g->dwSectorsPerCluster = 1u << clusterShift;
    if (g->qwVolumeLength == 0 || g->dwClusterCount == 0 || g->dwFatLength == 0 || g->dwFatOffset == 0)
        return false;
    if (g->dwFatLength >= g->qwVolumeLength / 10 && g->qwVolumeLength >= 10)
        return false;
    const quint64 fatEnd = quint64(g->dwFatOffset) + g->dwFatLength;
    const quint64 heapEnd = quint64(g->dwClusterHeapOffset) + quint64(g->dwClusterCount) * g->dwSectorsPerCluster;
    if (fatEnd > g->dwClusterHeapOffset || heapEnd > g->qwVolumeLength)
        return false;
    // The FAT holds an entry for every cluster number up to the last one.
    return (quint64(g->dwClusterCount) + 2) * 4 <= quint64(g->dwFatLength) * g->dwSectorSize;
}

void CexFAT::ApplyGeometry(const ExFatGeometry& g)
{
    m_nFsType = 3;
    m_dwSectorSize = g.dwSectorSize;
    m_qwTotalSectors = g.qwVolumeLength;
    m_qwVolumeBytes = std::min(m_qwVolumeBytes, g.qwVolumeLength * g.dwSectorSize);
    m_dwFatOffset = g.dwFatOffset;
    m_dwFatLength = g.dwFatLength;
    m_dwClusterHeapOffset = g.dwClusterHeapOffset;
    m_dwClusterCount = m_dwVolumeClusters = g.dwClusterCount;
    m_dwRootCluster = g.dwRootCluster;
    m_dwSectorsPerCluster = g.dwSectorsPerCluster;
    m_qwEndSector = m_qwStartSector + g.qwVolumeLength * g.dwSectorSize / m_dwSourceSectorSize;
    m_dwNextId = g.dwRootCluster ? g.dwRootCluster + 1 : 5;
    CutGeometryToSource();
}

// A boot sector checks its tables only against the length it claims itself:
// the FAT copy, the cluster map and every walk over clusters are sized by what
// the source holds, and the scan goes on with that.
void CexFAT::CutGeometryToSource()
{
    const quint64 held = m_qwVolumeBytes / m_dwSectorSize;
    bool cut = held < m_qwTotalSectors;
    m_qwTotalSectors = std::min(m_qwTotalSectors, held);
    if (quint64(m_dwFatOffset) + m_dwFatLength > held) {
        m_dwFatLength = held > m_dwFatOffset ? quint32(held - m_dwFatOffset) : 0;
        cut = true;
    }
    const quint64 heapSectors = held > m_dwClusterHeapOffset ? held - m_dwClusterHeapOffset : 0;
    if (quint64(m_dwClusterCount) * m_dwSectorsPerCluster > heapSectors) {
        m_dwClusterCount = quint32(heapSectors / m_dwSectorsPerCluster);
        cut = true;
    }
    if (cut)
        NoteVolumeLargerThanSource();
}

// The main boot sector, else the backup at sector 12 of whichever sector size
// the backup itself names.
bool CexFAT::ReadBootSectors()
{
    unsigned char sector[kBootBytes] = {};
    ExFatGeometry g;
    if (ReadVolumeBytes(0, sector, kBootBytes, 0) && ParseBootSector(sector, &g)) {
        ApplyGeometry(g);
        return true;
    }
    for (quint32 size = 512; size <= 4096; size *= 2) {
        std::memset(sector, 0, sizeof sector);
        if (ReadVolumeBytes(quint64(kBackupBootSector) * size, sector, kBootBytes, 0) && ParseBootSector(sector, &g)
            && g.dwSectorSize == size) {
            ApplyGeometry(g);
            return true;
        }
    }
    return false;
}

void CexFAT::StartScan()
{
    GlobalApp& app = App();
    m_bDeepScan = 0;
    m_bDeletedFolderPass = 0;
    OpenSource();
    if (!ReadBootSectors()) {
        CloseSource();
        if (!Request().Stopped())
            SwitchToDeepScan(m_pResultsLink);
        return;
    }
    RunFatPhases();
    if (!Request().rebuiltBoot) {
        SetPhase(tr("Phase 3 of 3"), 2);
        WalkDirectoryTree();
        BoundRunsByKnownStarts();
    }
    CloseSource();
    if (app.dwScanCountC == 0 && !Request().Stopped())
        SwitchToDeepScan(m_pResultsLink);
}


// Both boot sectors unusable: one sector per cluster from sector 0 and no FAT,
// so the walk still reads every sector. A pending stop stays pending.
bool CexFAT::ReadGeometry()
{
    if (ReadBootSectors()) {
        RunFatPhases();
        return true;
    }
    return false;
}

void CexFAT::DeepScan()
{
    m_bDeepScan = 1;
    m_bDeletedFolderPass = 0;
    emit ProcessInfo(QString());
    OpenSource();
    if (!ReadGeometry()) {
        m_dwSectorSize = 512;
        m_dwSectorsPerCluster = 1;
        m_dwFatLength = 1;
        m_dwFatOffset = 0;
        m_dwClusterHeapOffset = 0;
        m_nFatMode = 2;
        // Every sector of the volume becomes a cluster of its own, numbered
        // from 2, unless what the heap holds gives the real geometry.
        m_dwClusterCount = m_dwVolumeClusters = quint32(std::min<quint64>(m_qwTotalSectors, 0xFFFFFFF0u));
        if (!FindGeometryFromHeap())
            m_nFatMode = 3;
    }
    SetPhase(tr("Phase 3 of 6"), 4);
    BuildClusterMap();
    SetPhase(tr("Phase 4 of 6"), 6);
    DeepClusterWalk();
    BoundRunsByKnownStarts();
    CloseSource();
}

void CexFAT::RunFatPhases()
{
    std::vector<unsigned char> first(m_dwSectorSize, 0);
    const bool valid = ReadSectors(m_dwFatOffset, 1, first.data(), 0) && first[0] == 0xF8 && first[1] == 0xFF
                       && first[2] == 0xFF;
    emit StopProcess(0);
    if (valid) {
        SetPhase(m_bDeepScan ? tr("Phase 1 of 6") : tr("Phase 1 of 3"), 1);
        VerifyFat();
    }
    emit StopProcess(1);
    if (m_bDeepScan)
        SetPhase(tr("Phase 2 of 6"), 3);
    else
        SetPhase(tr("Phase 2 of 3"), 5);
    LoadFatWorkFile(valid ? 0 : 2);
}

// Reads the whole FAT once, with progress; it decides nothing.
void CexFAT::VerifyFat()
{
    emit ProcessInfo(tr("Verify FAT"));
    emit StopProcess(0);
    emit SetMaxProgressValue(m_dwFatLength);
    m_dwProgressPos = 1;
    emit SetProgressValue(m_dwProgressPos);
    constexpr quint32 kChunk = 256;
    std::vector<unsigned char> buffer(quint64(kChunk) * m_dwSectorSize);
    for (quint32 i = 0; i < m_dwFatLength && !Request().Stopped(); i += kChunk) {
        const quint32 n = std::min(kChunk, m_dwFatLength - i);
        ReadSectors(quint64(m_dwFatOffset) + i, n, buffer.data(), 0);
        m_dwProgressPos += n;
        emit SetProgressValue(m_dwProgressPos);
    }
    emit StopProcess(1);
}

void CexFAT::ListEntry(tagNTDIR* entry, const char16_t* name)
{
    CountListedEntry(*entry, kModeExFat);
    if (!entry->bFileSystemCode)
        entry->bFileSystemCode = kEntryExFat;
    char16_t copy[260] = {};
    std::memcpy(copy, name, sizeof(char16_t) * std::min<quint32>(ResultStore::NameLength(name), 259));
    Store()->AddEntryToTree(entry, copy, kModeExFat);
    emit SetStatusMsg(false);
    emit ProcessInfo(QString::number(App().dwScanCountC) + QLatin1Char(' ') + tr("Entries Found"));
}
