#include "recovery/engine/fs/QUntaggedVolumeThread.h"

#include "common/FileSystemCodes.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/filesystems/FileSystemTable.h"
#include "recovery/engine/fs/ScanRequest.h"
#include "recovery/engine/fs/exfat/CexFAT.h"
#include "recovery/engine/fs/fat/CDosPartition.h"

namespace {
// The program's scanner of the last choice, as the table serves the row of a
// volume tagged with nothing; looked up at each job.
FileSysScanner* ChosenScanner()
{
    const FileSystemRow* own = FileSystems::ByDrive(kDriveUnnamed);
    return own ? own->scanner() : nullptr;
}
} // namespace

QUntaggedVolumeThread::QUntaggedVolumeThread(QObject* parent)
    : VolumeScanThread({true, false, false, false}, ChosenScanner, parent)
{
    App().bStopFlag = 0;
}

void QUntaggedVolumeThread::RunScan()
{
    GlobalApp& app = App();
    // The window set up the scanner of the last choice: whichever runs now
    // reports where that one would.
    if (const FileSysScanner* setUp = ChosenScanner()) {
        for (FileSysScanner* scanner : {static_cast<FileSysScanner*>(app.m_pDosPartition),
                                        static_cast<FileSysScanner*>(app.m_pExFAT)}) {
            if (scanner) {
                scanner->SetResultStore(setUp->ResultStoreSet());
                scanner->SetResultsLink(setUp->ResultsLinkSet());
            }
        }
    }
    m_bFat = false;
    if (CDosPartition* fat = app.m_pDosPartition) {
        RelaySignals(fat, false, true);
        ScanRequest request = app.CurrentScanRequest();
        request.deep = bDeepScan;
        fat->Reset();
        fat->Initialize(request);
        m_bFat = fat->FindGeometry(&m_Geometry, &m_nFatType);
        fat->Cleanup();
    }
    if (app.bStopFlag)
        return;
    if (const FileSystemRow* chosen = FileSystems::ByDrive(m_bFat ? kDriveFat : kDriveExFat))
        FileSystems::NoteScannedAs(kDriveUnnamed, *chosen);
    VolumeScanThread::RunScan();
}

// The FAT scanner reads the layout found as a rebuilt boot sector's, over the
// whole volume (no folder list: its deep passes walk every cluster).
void QUntaggedVolumeThread::PrepareRequest(ScanRequest& request) const
{
    if (!m_bFat)
        return;
    request.rebuiltBoot = true;
    request.fatGeometry = m_Geometry;
    request.partitionType = m_nFatType;
    request.foundFolderClusters.clear();
}
