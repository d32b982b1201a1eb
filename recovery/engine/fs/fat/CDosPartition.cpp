#include "recovery/engine/fs/fat/CDosPartition.h"

#include "common/Drive.h"
#include "common/SectorRead.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/ScanResultsLink.h"
#include "recovery/engine/results/ResultStore.h"

#include <algorithm>

// The members start as Reset leaves them; the program's scan counters belong
// to the running scan and are not touched here.
CDosPartition::CDosPartition()
    : FatFamilyScanner(nullptr)
{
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
    m_qwBootSectors = 0;
    ResetScanCounts();
}

void CDosPartition::Initialize(const ScanRequest& request)
{
    TakeSource(request);
    m_nFatType = request.partitionType;
    m_dwSectorSize = request.sectorSize;
    m_dwNextId = 2;
    m_qwTotalSectors = HeldSectors(request.path, request.startSector, request.endSector, request.sectorSize);
}

void CDosPartition::Cleanup()
{
    CloseSource();
    m_Fat.clear();
    m_ChainSeen.clear();
    m_Candidates.clear();
    ClearWalkState();
    m_ClusterMap.clear();
    m_FoundFolders.clear();
    m_FoundIndex.clear();
    m_Released.clear();
    m_Carving.Clear();
    m_NtfsRemnants.Clear();
    m_KnownFolderClusters.clear();
    m_HfsNodes.Clear();
}

// The geometry a lost-volume search found, as the request carries it.
bool CDosPartition::GeometryFromRequest()
{
    const ScanRequest& r = Request();
    m_KnownFolderClusters.clear();
    if (!r.rebuiltBoot)
        return false;
    m_nSectorsPerCluster = r.fatGeometry.bSectorsPerCluster;
    m_dwSectorsPerFat = r.fatGeometry.dwSectorsPerFat;
    m_dwReservedSectors = qint32(r.fatGeometry.dwReservedSectors);
    m_dwRootDirSectors = r.fatGeometry.wRootDirSectors;
    m_nFatCount = 2;
    m_nFatSource = 2;
    // The directory clusters the search met start the deep passes.
    m_KnownFolderClusters = r.foundFolderClusters;
    return true;
}

void CDosPartition::StartScan()
{
    GlobalApp& app = App();
    m_bDeepScan = 0;
    m_bDeletedFolderPass = 0;
    OpenSource();
    if (GeometryFromRequest()) {
        // A found volume is scanned by the deep passes over its known folders.
        CloseSource();
        DeepScan();
        return;
    }
    if (!AcceptBootSector(0) && !AcceptBootSector(6)) {
        CloseSource();
        if (!Request().Stopped())
            SwitchToDeepScan(m_pResultsLink);
        return;
    }
    LoadFats();
    SetFatEntries();
    WalkDirectoryTree();
    CloseSource();
    if (app.dwScanCountC == 0 && !Request().Stopped())
        SwitchToDeepScan(m_pResultsLink);
}


void CDosPartition::ListFolder(tagNTDIR* entry, char16_t* name)
{
    ListEntry(entry, name, true, tr("Entries Found"));
}
