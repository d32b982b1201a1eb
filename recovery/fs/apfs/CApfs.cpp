#include "recovery/fs/apfs/CApfs.h"

#include "recovery/app/GlobalApp.h"
#include "recovery/fs/carving/RawFileSys.h"
#include "recovery/fs/carving/SignatureDispatch.h"
#include "recovery/fs/carving/WindowReader.h"
#include "recovery/settings/SelectedFileTypeList.h"

#include <algorithm>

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
    const quint32 ss = m_dwSectorSize;
    const quint64 end = m_qwTotalSectors;
    if (end <= 2)
        return;
    const bool small = end < kSmallVolumeSectors;
    const quint32 perWindow = small ? 1 : kDeepWindowSectors;
    const quint32 bufferSectors = small ? 1 : kDeepWindowSectors + kDeepSpareSectors;
    std::vector<unsigned char> buffer(size_t(bufferSectors) * ss, 0);
    std::vector<bool> readable;

    app.dwFileCount = 0;
    app.dwScanCountB = 0;
    app.dwScanCountC = 0;
    app.qwFoundSize = 0;
    m_dwNextId = 2;
    WindowReader reader(ss);
    const bool carve = app.bScannerFlagC && reader.Open(m_strSourcePath);
    RawFileSys raw(reader, Request().StopFlag());
    const SignatureTable table(Request().types);
    StartWindowProgress(end, perWindow);
    ++m_dwProgressPos;

    quint32 message = 0;
    for (quint64 w = 2; w < end && !Request().Stopped();) {
        ReportWindow(w, end, &message);
        const quint32 sectors = quint32(std::min<quint64>(bufferSectors, end - w));
        const quint32 clusters = quint32(std::min<quint64>(perWindow, end - w));
        quint64 next = w + perWindow;
        if (carve && ReadDeepWindow(w, sectors, buffer, readable)) {
            for (quint32 i = 0; i < clusters && !Request().Stopped();) {
                const quint64 c = w + i;
                // An unreadable sector is not judged on what the buffer held.
                const quint64 skip = readable[i] ? CarveCluster(c, buffer.data() + quint64(i) * ss,
                                                                (sectors - i) * ss, raw, table)
                                                 : 0;
                if (StepPastCarved(c, skip, perWindow, &i, &next))
                    break;
            }
        }
        w = next;
        ++m_dwProgressPos;
    }
}
