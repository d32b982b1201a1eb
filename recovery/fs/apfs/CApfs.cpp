#include "recovery/fs/apfs/CApfs.h"

#include "recovery/app/GlobalApp.h"
#include "recovery/fs/carving/CarvePass.h"
#include "recovery/fs/carving/RawFileSys.h"
#include "recovery/fs/carving/SignatureDispatch.h"
#include "recovery/fs/carving/WindowReader.h"
#include "recovery/settings/SelectedFileTypeList.h"

void CApfs::StartScan()
{
    m_bDeepScan = 0;
    m_bDeletedFolderPass = 0;
    SwitchToDeepScan(m_pResultsLink);
}

void CApfs::DeepScan()
{
    GlobalApp& app = App();
    app.dwNextSyntheticId = quint32(-16);
    m_bDeepScan = 1;
    m_bDeletedFolderPass = 0;
    app.m_pScanResults = app.m_pScanWindow;
    SetSectorGeometry();
    SetPhase(tr("Phase 6 of 7"), 5);
    emit ResetProgress();
    OpenSource();
    WalkClusters();
    BuildRawDataTree();
    CloseSource();
    m_CarvedFiles.clear();
}

// Every sector is a cluster and there is no FAT: cluster n is volume sector n.
// No cluster map is kept: the walk treats every sector as free, and a map of
// a byte per sector would cost a gigabyte per half terabyte for nothing.
void CApfs::SetSectorGeometry()
{
    UseSectorClusters();
    m_ClusterMap.clear();
    m_ClusterMap.shrink_to_fit();
    SetFatEntries();
}

// Every sector from 2 on goes through the signature dispatch, a window of
// 16,384 sectors at a time (one sector at a time on a small volume).
void CApfs::WalkClusters()
{
    GlobalApp& app = App();
    const quint64 end = m_qwTotalSectors;
    if (end <= 2)
        return;
    app.dwFileCount = 0;
    app.dwScanCountB = 0;
    app.dwScanCountC = 0;
    app.qwFoundSize = 0;
    m_dwNextId = 2;
    const CarveSource source = DeepCarveSource();
    WindowReader reader(m_dwSectorSize);
    const bool carve = Request().deep && reader.Open(m_strSourcePath);
    RawFileSys raw(reader, Request().StopFlag());
    const SignatureTable table(Request().types);
    StartWindowProgress(end, source.windowSectors);
    if (!carve)
        return;
    quint32 message = 0;
    CarvePass pass(source, Request(), reader, raw, &table, UserTypeSizing::ByCaller);
    pass.Run({CarveRange{2, end}}, {},
             [&](quint64 c, CarveResult&& found) { return CarveCluster(c, std::move(found), table); },
             [&](quint64 c) {
                 ++m_dwProgressPos;
                 ReportWindow(c, end, &message);
             });
}
