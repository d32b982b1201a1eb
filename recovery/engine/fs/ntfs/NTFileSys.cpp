/*
 * Prepares an NTFS reader's state for a scan and takes it down again. A new scan clears everything
 * with Init and then sets its range with SetVolumeRange, in that order because Init zeroes the
 * range and the root record. A stored scan gets its geometry from a header through
 * RestoreVolumeState and its record lists through RestoreTables. Both ways also write to the
 * program-wide App object, so counters and source paths there follow the reader used last.
 */
#include "recovery/engine/fs/ntfs/NTFileSys.h"

#include "common/Drive.h"
#include "common/StoredRecord.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/ResultStore.h"

#include <cstring>

// The members start as Init leaves them; the program's scan counters belong
// to the running scan (a FAT or exFAT deep scan makes a reader of its own).
NTFileSys::NTFileSys() : FileSysScanner(nullptr)
{
}

NTFileSys::~NTFileSys()
{
    // Only the object's own lists are released; the counters in App are left to the scan that is
    // running.
    FreeScanData();
}

// Clears both the reader and the scan counters in App, so it must not be called while another scan
// still needs those counters. The source path and the saved range are not touched.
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
    m_llVolumeStart = m_llVolumeEnd = m_llVolumeSectors = m_llBootSectors = 0;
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
    // The index holds positions in m_FoundFolders, so the index and its count have to be reset
    // together with that list.
    m_FoundFolderIndex.clear();
    m_FoundFoldersIndexed = 0;
    m_FilesByParent.clear();
    m_FoldersByParent.clear();
    m_bChildrenIndexed = false;
    m_CarvedFiles = {};
    m_FreeRuns = {};
    m_LogFileRuns = {};
    m_UnsizedFiles = {};
    m_UnsizedIndex.clear();
    m_FolderIds.clear();
    m_OrphanFolders = {};
    m_OrphanFolderIndex.clear();
    m_OrphanFiles = {};
    m_MftFolders.clear();
    m_MftFiles = {};
}

void NTFileSys::SetVolumeRange(quint64 start, quint64 end, const QString& sourcePath, bool imageSource)
{
    TakeNewScanSerial();
    m_llVolumeStart = start;
    m_llVolumeEnd = end;
    m_llVolumeSectors = HeldSectors(sourcePath, start, end, kNtfsSectorBytes);
    m_llSavedStart = start;
    m_llSavedEnd = end;
    m_strSourcePath = sourcePath;
    App().strSourcePath = sourcePath;
    App().strDevicePath = sourcePath;
    // MFT record 5 is the root directory on an NTFS volume.
    m_nRootRecord = 5;
    m_bLostRootAdded = 0;
    m_bImageSource = imageSource ? 1 : 0;
}

// Brings the index up to date on demand, then looks the key up. If 3 of 5 folders are indexed,
// only positions 3 and 4 are added. Code that replaces folders without shrinking the list must
// reset the count itself, because only growth and shrinking are noticed here.
bool NTFileSys::IsKnownFolder(quint32 key) const
{
    if (m_FoundFoldersIndexed > m_FoundFolders.size()) {
        m_FoundFolderIndex.clear();
        m_FoundFoldersIndexed = 0;
    }
    for (; m_FoundFoldersIndexed < m_FoundFolders.size(); ++m_FoundFoldersIndexed)
        m_FoundFolderIndex.insert(m_FoundFolders[m_FoundFoldersIndexed].dwKey, m_FoundFoldersIndexed);
    return m_FoundFolderIndex.contains(key);
}

// Reads the fixed fields of a stored header. A null or short header returns before anything is
// changed.
void NTFileSys::RestoreVolumeState(const unsigned char* h, quint32 headerBytes)
{
    constexpr quint32 kHeaderBytes = 2246;
    constexpr quint32 kNameField = 256;
    if (!h || headerBytes < kHeaderBytes)
        return;
    // The fields are copied out with memcpy because their offsets need not be aligned for their
    // type, such as the 8-byte value at 142.
    auto u16 = [h](int off) { quint16 v; std::memcpy(&v, h + off, 2); return v; };
    auto u32 = [h](int off) { quint32 v; std::memcpy(&v, h + off, 4); return v; };
    auto u64 = [h](int off) { quint64 v; std::memcpy(&v, h + off, 8); return v; };
    m_wSectorsPerCluster = u16(192);
    m_bClusterGuess = h[87];
    m_bImageSource = h[91];
    m_llVolumeStart = u64(142);
    m_llVolumeEnd = u64(150);
    m_llVolumeSectors = u64(158);
    m_llMftSector = u64(126);
    m_llMftMirrSector = u64(134);
    m_dwFirstRecordNo = u32(24);
    m_nFsSubtype = 7;
    m_nRootRecord = 5;
    m_bLostRootAdded = 0;

    GlobalApp& app = App();
    // One byte selects the scan kind: 1 is quick, 2 is deep, and any other value turns both off.
    app.bQuickScan = h[97] == 1;
    app.bDeepScan = h[97] == 2;
    app.dwFileCount = 0;
    app.dwScanCountB = 0;
    app.dwScanCountC = 0;
    app.qwFoundSize = 0;
    const Drive* drive = app.m_pCurrentDrive;
    // An image's path length is in the header, but a drive's comes from the current drive, which
    // must therefore be set first; without one the length is 0.
    if (m_bImageSource)
        m_strSourcePath = GetUtf16Field(h + 1316, kNameField, u32(280));
    else
        m_strSourcePath = GetUtf16Field(h + 1060, kNameField, drive ? drive->dwDevicePathBytes : 0);
    app.strSourcePath = m_strSourcePath;
    app.strDevicePath = m_strSourcePath;
}

// Replaces both lists with the stored ones; empty input leaves an empty list.
void NTFileSys::RestoreTables(const QByteArray& mftRuns, const QByteArray& foundRecords)
{
    m_MftRuns.clear();
    m_FoundRecords.clear();
    // Only whole records are loaded. If a record took 12 bytes, 30 stored bytes would give two,
    // and the last 6 would be ignored.
    for (qint64 at = 0; at + qint64(sizeof(RunRecord)) <= mftRuns.size(); at += sizeof(RunRecord)) {
        RunRecord run;
        LoadStoredBytes(mftRuns.constData() + at, mftRuns.size() - at, &run);
        m_MftRuns.push_back(run);
    }
    for (qint64 at = 0; at + qint64(sizeof(FoundMftRecord)) <= foundRecords.size(); at += sizeof(FoundMftRecord)) {
        FoundMftRecord found;
        LoadStoredBytes(foundRecords.constData() + at, foundRecords.size() - at, &found);
        m_FoundRecords.push_back(found);
    }
}
