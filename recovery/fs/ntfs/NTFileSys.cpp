#include "recovery/fs/ntfs/NTFileSys.h"

#include "common/Drive.h"
#include "recovery/app/GlobalApp.h"

NTFileSys::NTFileSys() : ScannerSignals(nullptr)
{
    Init();
}

NTFileSys::~NTFileSys()
{
    FreeScanData();
}

void NTFileSys::Init()
{
    // The lists are the object's own: what the previous scan left goes here.
    FreeScanData();
    m_dwFirstRecordNo = 0;
    m_dwMftSectors = 0;
    m_dwClusterCursor = 0;
    m_dwNextEntryId = 0;
    m_wSectorsPerCluster = 0;
    m_wDataAttrOffset = m_wDataRunsOffset = 0;
    m_llMftSector = m_llMftMirrSector = 0;
    m_llVolumeStart = m_llVolumeEnd = m_llVolumeSectors = 0;
    m_bClusterGuess = m_bFatRootAdded = m_bLogFileKnown = m_bHasAttrList = 0;
    m_nRootRecord = m_nFsSubtype = 0;
    m_bLostRootAdded = 0;

    GlobalApp& app = App();
    app.dwFileCount = 0;
    app.dwScanCountB = 0;
    app.dwScanCountC = 0;
    app.qwFoundSize = 0;
    app.dwBadSectors = 0;
    app.bScannerFlagC = 0;
    app.bScannerFlagD = 0;
    for (quint8* flag : {&app.bCarveFlag1, &app.bCarveFlag2, &app.bCarveFlag3, &app.bCarveFlag4, &app.bCarveFlag5,
                         &app.bCarveFlag6, &app.bCarveFlag7, &app.bCarveFlag8, &app.bCarveFlag9, &app.bCarveFlag10,
                         &app.bCarveFlag11, &app.bCarveFlag12})
        *flag = 0;
    app.strCarveName.clear();
}

void NTFileSys::FreeScanData()
{
    m_MftRuns = {};
    m_RecordState = {};
    m_FoundRecords = {};
    m_FoundFolders = {};
    m_CarvedFiles = {};
    m_FreeRuns = {};
    m_LogFileRuns = {};
}

void NTFileSys::SetVolumeRange(quint64 start, quint64 end, const QString& sourcePath, bool imageSource)
{
    m_llVolumeStart = start;
    m_llVolumeEnd = end;
    m_llVolumeSectors = end > start ? end - start : 0;
    m_llSavedStart = start;
    m_llSavedEnd = end;
    const Drive* drive = App().m_pCurrentDrive;
    m_nFsSubtype = drive ? drive->bPartitionType : 0;
    m_strSourcePath = sourcePath;
    App().strSourcePath = sourcePath;
    App().strDevicePath = sourcePath;
    m_nRootRecord = 5;
    m_bLostRootAdded = 0;
    m_bImageSource = imageSource ? 1 : 0;
}

bool NTFileSys::IsKnownFolder(quint32 key) const
{
    for (const FoundFolderNode& folder : m_FoundFolders)
        if (folder.dwKey == key)
            return true;
    return false;
}
