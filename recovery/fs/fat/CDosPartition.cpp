#include "recovery/fs/fat/CDosPartition.h"

#include "common/Drive.h"
#include "common/SectorRead.h"
#include "recovery/app/GlobalApp.h"
#include "recovery/fs/ScanResultsLink.h"
#include "recovery/results/ResultStore.h"

#include <QMutexLocker>

#include <algorithm>

namespace {

// Whole disks and images are counted in 512-byte units; a volume record
// carries its own sector size.
quint32 SourceSectorSize(const Drive* d)
{
    if (!d || d->dwParentId == 0)
        return 512;
    const quint32 size = d->dwSectorSize;
    const bool plausible = size >= 512 && size <= 8192 && (size & (size - 1)) == 0;
    return plausible ? size : 512;
}
} // namespace

CDosPartition::CDosPartition()
    : FileSysScanner(nullptr)
{
    Reset();
}

CDosPartition::~CDosPartition()
{
    Cleanup();
}

void CDosPartition::Reset()
{
    m_nSectorsPerCluster = m_nFatType = m_nFatSource = 0;
    m_nFatCount = 2;
    m_bAbsoluteSectors = 0;
    m_bClusterMode = 0;
    m_bMarking = 0;
    m_dwFatEntries = m_dwSectorsPerFat = m_dwRootCluster = m_dwRootDirSectors = 0;
    m_dwReservedSectors = 0;
    m_dwNextId = 2;
    m_qwStartSector = m_qwEndSector = m_qwTotalSectors = 0;
    m_dwProgressPos = 0;
    GlobalApp& app = App();
    app.dwFileCount = 0;
    app.dwScanCountB = 0;
    app.dwScanCountC = 0;
    app.qwFoundSize = 0;
    app.bScannerFlagC = 0;
}

void CDosPartition::Initialize(quint64 startSector, quint64 endSector, const QString& path, bool image)
{
    GlobalApp& app = App();
    app.strSourcePath = path;
    m_strSourcePath = path;
    const Drive* d = app.m_pCurrentDrive;
    m_nFatType = d ? d->bPartitionType : 0;
    m_dwSectorSize = SourceSectorSize(d);
    m_dwNextId = 2;
    m_qwStartSector = m_qwOrigStart = startSector;
    m_qwEndSector = m_qwOrigEnd = endSector;
    m_qwTotalSectors = endSector > startSector ? endSector - startSector : 0;
    m_bImageSource = image ? 1 : 0;
}

void CDosPartition::Cleanup()
{
    CloseSource();
    m_Fat.clear();
    m_ChainSeen.clear();
    m_Candidates.clear();
    m_Folders.clear();
    m_Jobs.clear();
    m_Queue.clear();
    m_Visited.clear();
    m_Queued.clear();
    m_ClusterMap.clear();
    m_FoundFolders.clear();
    m_FoundIndex.clear();
    m_Released.clear();
    m_CarvedFiles.clear();
    m_NtfsRemnants.Clear();
    m_KnownFolderClusters.clear();
    m_HfsNodes.Clear();
}

void CDosPartition::OpenSource()
{
    CloseSource();
    m_fd = OpenDevice(m_strSourcePath);
}

void CDosPartition::CloseSource()
{
    if (m_fd > 0)
        CloseDevice(m_fd);
    m_fd = -1;
}

void CDosPartition::SetPhase(const QString& text, qint32 kind)
{
    GlobalApp& app = App();
    {
        QMutexLocker lock(&app.m_PhaseTextLock);
        app.strPhaseText = text;
    }
    app.dwPhase = kind;
}

ResultStore* CDosPartition::Store()
{
    if (m_pResultStore)
        return m_pResultStore;
    if (!m_pOwnStore)
        m_pOwnStore = std::make_unique<ResultStore>();
    return m_pOwnStore.get();
}

// The geometry a lost-volume search stored in the drive record.
bool CDosPartition::GeometryFromDrive()
{
    const Drive* d = App().m_pCurrentDrive;
    if (!d || !d->bRebuiltBootData)
        return false;
    m_nSectorsPerCluster = d->fatGeometry.bSectorsPerCluster;
    m_dwSectorsPerFat = d->fatGeometry.dwSectorsPerFat;
    m_dwReservedSectors = qint32(d->fatGeometry.dwReservedSectors);
    m_dwRootDirSectors = d->fatGeometry.wRootDirSectors;
    m_nFatCount = 2;
    m_nFatSource = 2;
    // The directory clusters the search met start the deep passes.
    const quint64 known = d->pLostData ? std::min<quint64>(d->dwLostDataCount, d->llLostDataBytes / 4) : 0;
    m_KnownFolderClusters.assign(d->pLostData, d->pLostData + known);
    return true;
}

void CDosPartition::StartScan()
{
    GlobalApp& app = App();
    m_bDeepScan = 0;
    m_bDeletedFolderPass = 0;
    OpenSource();
    if (GeometryFromDrive()) {
        // A found volume is scanned by the deep passes over its known folders.
        CloseSource();
        DeepScan();
        return;
    }
    if (!AcceptBootSector(0) && !AcceptBootSector(6)) {
        CloseSource();
        if (!app.bStopFlag)
            SwitchToDeepScan(m_pResultsLink, m_qwOrigStart, m_qwOrigEnd, m_strSourcePath, m_bImageSource != 0);
        return;
    }
    LoadFats();
    SetFatEntries();
    WalkDirectoryTree();
    CloseSource();
    if (app.dwScanCountC == 0 && !app.bStopFlag)
        SwitchToDeepScan(m_pResultsLink, m_qwOrigStart, m_qwOrigEnd, m_strSourcePath, m_bImageSource != 0);
}


void CDosPartition::ListEntry(tagNTDIR* entry, char16_t* name, bool advance, const QString& text, quint8 fileSystem)
{
    GlobalApp& app = App();
    ResultStore* store = Store();
    if (app.dwScanCountC == 0) {
        emit SetMaxProgressValue(100000);
        m_dwProgressPos = 1;
        emit SetProgressValue(m_dwProgressPos);
        app.dwScanCountC += 1;
        app.dwScanCountB += 1;
        store->CreateTreeRoot(kModeFat);
        emit SetStatusMsg(false);
    }
    app.dwScanCountC += 1;
    if (IsFolder(*entry)) {
        app.dwScanCountB += 1;
    } else {
        app.dwFileCount += 1;
        app.qwFoundSize += entry->llSize;
    }
    entry->bFileSystemCode = fileSystem;
    store->AddEntryToTree(entry, name, kModeFat);
    if (advance) {
        ++m_dwProgressPos;
        emit SetProgressValue(m_dwProgressPos);
    }
    emit SetStatusMsg(false);
    emit ProcessInfo(QString::number(app.dwScanCountC) + QLatin1Char(' ') + text);
}
