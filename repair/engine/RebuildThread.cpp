#include "repair/engine/RebuildThread.h"

#include "common/SourceIdentity.h"
#include "repair/engine/PassWorkFiles.h"
#include "repair/engine/VolumeDetails.h"
#include "repair/engine/VolumeTools.h"

#include <QMutexLocker>

RebuildThread::RebuildThread(QObject* parent) : QThread(parent), m_Drive()
{
    bStopFlag = false;
}

RebuildThread::~RebuildThread()
{
    wait();
}

bool RebuildThread::SetDestinationPathSettings(const Drive& drive, const QString& destinationPath,
                                               const QStringList& listedNames)
{
    if (m_bPassRunning.exchange(true))
        return false;
    // A thread whose pass has ended is only leaving run().
    wait();
    {
        QMutexLocker lock(&m_mutex);
        m_Drive = drive;
        m_Drive.pNext = nullptr;
        m_Drive.pLostData = nullptr;
        m_strDestinationPath = destinationPath;
        m_ListedNames = listedNames;
    }
    start(QThread::LowPriority);
    return true;
}

void RebuildThread::run()
{
    {
        QMutexLocker lock(&m_mutex);
        bProcessStarted = true;
        bStopFlag = false;
        bNotRepairable = false;
        bJournaledVolume = false;   // only this pass's journal step may ask for the repeated check
        // Nothing an earlier pass left may pass for this one's.
        DeletePassWorkFiles(m_strDestinationPath);
        CleanList();
        InitialSettings(m_Drive, m_strDestinationPath);

        const SourceState state = CheckSourceState(m_Drive);
        if (state != SourceState::Same) {
            emit VolumeNotAsChosen(ChosenVolumeChangeText(m_Drive, state));
            m_bPassRunning = false;
            return;
        }
        const Verdict repair = CheckIfVolumeNeedsToBeRebuild();
        const Verdict verify = repair == Verdict::Fine ? Verdict::Fine : CheckVolumeOk();
        if (verify == Verdict::Fine) {
            emit VolumeAppearsToBeOK();
        } else {
            if (repair == Verdict::NoVerdict && verify == Verdict::NoVerdict)
                emit NoVerdict();
            emit stopButtonClick();
            RepairVolume();
        }
    }
    m_bPassRunning = false;
}

// A pass ends with the catalog and extents trees and their source record in
// the work folder; the write-back is a job of its own.
void RebuildThread::RepairVolume()
{
    FillAllStructureTypes();
    if (m_bHeaderCopyFailed && !bStopFlag) {
        emit HeaderCopyNotWritten();
        return;
    }
    if (bJournaledVolume) {
        bJournaledVolume = false;
        if (CheckIfVolumeNeedsToBeRebuild() == Verdict::Fine) {
            emit VolumeAppearsOK();
            emit MainInitialSetting();
            bStopFlag = true;
            return;
        }
    }
    if (bStopFlag)
        return;
    OrphanFolder();
    if (!bNotRepairable)
        CatalogScan();
    if (!bNotRepairable && !bStopFlag)
        RebuildCatalogDirectory();
    if (m_CatalogBuild.ok && !bStopFlag)
        RebuildExtentsTree();
    if (bStopFlag || !m_CatalogBuild.ok)
        return;
    if (!m_ExtentsBuild.ok) {
        emit CatalogTreeNotWritten();
        return;
    }
    emit SetValue1();
    emit SetValue2();
    emit ColorChangeG4();
    emit ShowDetails();
    emit ReplacePageDlg();
}

void RebuildThread::InitialSettings(const Drive& drive, const QString& destinationPath)
{
    m_strDestinationPath = destinationPath;
    const VolumePlace v = VolumePlaceOf(drive);
    m_dwSectorSize = v.sectorSize;
    m_llVolumeStartSector = v.startSector;
    m_llVolumeSectorCount = v.sectorCount;
    m_llVolumeEndSector = m_llVolumeStartSector + m_llVolumeSectorCount;
    m_MySelectedDriveName = v.devicePath;
    m_bFileSystem = drive.bFileSystem;
    m_bCoreStorage = v.coreStorage;
    m_strDeviceNode = v.deviceNode;
}

void RebuildThread::CleanList()
{
    First_Allocation_Extents.clear();
    First_ExtentFile_extent.clear();
    First_Catalog_extent.clear();
    m_pFirstAttribute_extent.clear();
    m_llVolumeStartSector = 0;
    m_llJournalEndByte = 0;
    m_BlockListHeaders.clear();
    m_CatalogRecords.Clear();
    m_CatalogForkExtents.clear();
    m_CatalogBuild = CatalogBuildResult();
    m_ExtentsBuild = BTreeWriteResult();
    m_Counts = RepairCounts();
    m_dwFreeBlocks = 0;
    m_CatalogNodeMap = CatalogNodeMap();
    m_DamagedCatalog.Clear();
    m_pForks.reset();
    m_pExtents.reset();
}
