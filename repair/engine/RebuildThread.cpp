#include "repair/engine/RebuildThread.h"

#include <QMutexLocker>

RebuildThread::RebuildThread(QObject* parent) : QThread(parent), m_Drive()
{
    bStopFlag = false;
}

RebuildThread::~RebuildThread()
{
    wait();
}

bool RebuildThread::SetDestinationPathSettings(const Drive& drive, const QString& destinationPath)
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
        CleanList();
        InitialSettings(m_Drive, m_strDestinationPath);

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

// The stages built so far end with the catalog tree in the work folder; the pass ends there.
void RebuildThread::RepairVolume()
{
    FillAllStructureTypes();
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
}

void RebuildThread::InitialSettings(const Drive& drive, const QString& destinationPath)
{
    m_strDestinationPath = destinationPath;
    const quint32 sectorSize = drive.dwSectorSize;
    const bool usable = sectorSize >= 512 && sectorSize <= 65536 && (sectorSize & (sectorSize - 1)) == 0;
    m_dwSectorSize = usable ? sectorSize : 512;
    m_llVolumeStartSector = drive.bFileSystem == 1 ? HfsStartSector(drive) : drive.llStartSector;
    m_llVolumeSectorCount = drive.llSectorCount;
    // A record whose volume would end beyond 64-bit bytes holds no usable volume.
    const quint64 maxSectors = quint64(INT64_MAX) / m_dwSectorSize;
    if (m_llVolumeStartSector > maxSectors || m_llVolumeSectorCount > maxSectors - m_llVolumeStartSector)
        m_llVolumeStartSector = m_llVolumeSectorCount = 0;
    m_llVolumeEndSector = m_llVolumeStartSector + m_llVolumeSectorCount;
    m_MySelectedDriveName = GetUtf16Field(drive.DevicePath, sizeof drive.DevicePath, drive.dwDevicePathBytes);
    m_bFileSystem = drive.bFileSystem;
    m_bCoreStorage = drive.bCoreStorage != 0;
    // The system tools name a volume by its device node, an image by its path.
    const QString bsd = QString::fromLatin1(GetTextField(drive.BsdName, sizeof drive.BsdName));
    m_strDeviceNode = bsd.isEmpty() ? m_MySelectedDriveName : QStringLiteral("/dev/") + bsd;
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
}
