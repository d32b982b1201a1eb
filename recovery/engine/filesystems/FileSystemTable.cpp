#include "recovery/engine/filesystems/FileSystemTable.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/APFSThread.h"
#include "recovery/engine/fs/QExFatThread.h"
#include "recovery/engine/fs/QFileSysThread.h"
#include "recovery/engine/fs/QNTFSThread.h"
#include "recovery/engine/fs/QUntaggedVolumeThread.h"
#include "recovery/engine/fs/ThreadMacFileSys.h"
#include "recovery/engine/fs/apfs/CApfs.h"
#include "recovery/engine/fs/exfat/CexFAT.h"
#include "recovery/engine/fs/fat/CDosPartition.h"
#include "recovery/engine/fs/hfs/MacFileSys.h"
#include "recovery/engine/fs/ntfs/NTFileSys.h"
#include "recovery/engine/fs/optical/CDFilesys.h"
#include "recovery/engine/save/QSavingFilesThread.h"

#include <algorithm>
#include <iterator>

namespace {

template <class Fs, Fs* GlobalApp::*slot>
FileSysScanner* Scanner()
{
    return App().*slot;
}

template <class Fs, Fs* GlobalApp::*slot>
void MakeScanner()
{
    if (!(App().*slot))
        App().*slot = new Fs();
}

template <class Fs, Fs* GlobalApp::*slot>
void DeleteScanner()
{
    delete (App().*slot);
    App().*slot = nullptr;
}

template <class Thread>
ScanThread* MakeThread(QObject* parent)
{
    return new Thread({}, parent);
}

// A volume tagged with nothing is served by the scanner its last scan chose.
FileSysScanner* UntaggedScanner();
void MakeUntaggedScanners();
void DeleteUntaggedScanners();

ScanThread* MakeUntaggedThread(QObject* parent)
{
    return new QUntaggedVolumeThread(parent);
}

using S = QSavingFilesThread;
using Mac = MacFileSys;
using Fat = CDosPartition;

constexpr FileSystemRow kRows[] = {
    {kDriveHfsPlus, kEntryHfs, ScanFile::kHfs, kModeHfs, 2, "HFS+", 0, kHfsTypes,
     &Mac::PlaceEntry, false, &EntryDates::Hfs, true, true,
     Scanner<Mac, &GlobalApp::m_pMacFileSys>, MakeScanner<Mac, &GlobalApp::m_pMacFileSys>,
     DeleteScanner<Mac, &GlobalApp::m_pMacFileSys>, MakeThread<ThreadMacFileSys>, &S::SaveHfsFile},
    {kDriveHfs, kEntryHfs, ScanFile::kHfs, kModeHfs, 2, "HFS+", 0, kHfsTypes,
     &Mac::PlaceEntry, false, &EntryDates::Hfs, true, true,
     Scanner<Mac, &GlobalApp::m_pMacFileSys>, MakeScanner<Mac, &GlobalApp::m_pMacFileSys>,
     DeleteScanner<Mac, &GlobalApp::m_pMacFileSys>, MakeThread<ThreadMacFileSys>, &S::SaveHfsFile},
    {kDriveFat, kEntryFat, ScanFile::kFat, kModeFat, 1, "FAT32", 1, kFatTypes,
     &FatFamilyScanner::PlaceEntry, true, &EntryDates::Fat, false, false,
     Scanner<Fat, &GlobalApp::m_pDosPartition>, MakeScanner<Fat, &GlobalApp::m_pDosPartition>,
     DeleteScanner<Fat, &GlobalApp::m_pDosPartition>, MakeThread<QFileSysThread>, &S::SaveFatFile},
    {kDriveExFat, kEntryExFat, ScanFile::kExFat, kModeExFat, 1, "ExFAT", 3, kExFatTypes,
     &FatFamilyScanner::PlaceEntry, true, &EntryDates::ExFat, false, false,
     Scanner<CexFAT, &GlobalApp::m_pExFAT>, MakeScanner<CexFAT, &GlobalApp::m_pExFAT>,
     DeleteScanner<CexFAT, &GlobalApp::m_pExFAT>, MakeThread<QExFatThread>, &S::SaveExFatFile},
    {kDriveNtfs, kEntryNtfs, ScanFile::kNtfs, kModeNtfs, 5, "NTFS", 2, kNtfsTypes,
     &NTFileSys::PlaceEntry, false, &EntryDates::Ntfs, false, false,
     Scanner<NTFileSys, &GlobalApp::m_pNTFileSys>, MakeScanner<NTFileSys, &GlobalApp::m_pNTFileSys>,
     DeleteScanner<NTFileSys, &GlobalApp::m_pNTFileSys>, MakeThread<QNTFSThread>, &S::SaveNtfsFile},
    // A volume tagged with nothing: its scan thread runs the FAT scanner's
    // geometry search first and goes on as the FAT scanner when that places a
    // FAT layout, else as the exFAT scanner, whose deep walk works the heap's
    // geometry out and meets FAT folders, NTFS records and HFS nodes besides
    // carving. Its tag stays empty; the results, scan file and saver are those
    // of the row whose scanner ran (ScanRow).
    {kDriveUnnamed, kEntryExFat, ScanFile::kExFat, kModeExFat, 1, "", 3, kExFatTypes,
     &FatFamilyScanner::PlaceEntry, true, &EntryDates::ExFat, false, false,
     UntaggedScanner, MakeUntaggedScanners, DeleteUntaggedScanners, MakeUntaggedThread, &S::SaveExFatFile},
    // The APFS search keeps the FAT scanner's records: FAT entries in a FAT tree.
    {kDriveApfs, kEntryFat, ScanFile::kApfs, kModeFat, 1, "APFS", 6, kFatTypes,
     &FatFamilyScanner::PlaceEntry, true, &EntryDates::Fat, false, false,
     Scanner<CApfs, &GlobalApp::m_pApfs>, MakeScanner<CApfs, &GlobalApp::m_pApfs>,
     DeleteScanner<CApfs, &GlobalApp::m_pApfs>, MakeThread<APFSThread>, &S::SaveApfsFile},
};

FileSysScanner* UntaggedScanner()
{
    const FileSystemRow* chosen = FileSystems::ByDrive(App().bUntaggedScanAs);
    return chosen && chosen->drive != kDriveUnnamed ? chosen->scanner() : nullptr;
}

void MakeUntaggedScanners()
{
    MakeScanner<Fat, &GlobalApp::m_pDosPartition>();
    MakeScanner<CexFAT, &GlobalApp::m_pExFAT>();
}

void DeleteUntaggedScanners()
{
    DeleteScanner<Fat, &GlobalApp::m_pDosPartition>();
    DeleteScanner<CexFAT, &GlobalApp::m_pExFAT>();
}

template <class Code>
const FileSystemRow* Find(Code FileSystemRow::*column, quint8 code)
{
    for (const FileSystemRow& row : kRows)
        if (quint8(row.*column) == code)
            return &row;
    return nullptr;
}

} // namespace

namespace FileSystems {

const FileSystemRow* First()
{
    return std::begin(kRows);
}

const FileSystemRow* End()
{
    return std::end(kRows);
}

const FileSystemRow* ByDrive(quint8 code)
{
    return Find(&FileSystemRow::drive, code);
}

const FileSystemRow* ScanRow(quint8 code)
{
    const FileSystemRow* row = ByDrive(code);
    FileSysScanner* scanner = row ? row->scanner() : nullptr;
    for (const FileSystemRow& r : kRows)
        if (scanner && r.scanner() == scanner)
            return &r;
    return row;
}

void NoteScannedAs(quint8 code, const FileSystemRow& row)
{
    const FileSystemRow* own = ByDrive(code);
    if (own && own->scanner == UntaggedScanner && row.scanner != UntaggedScanner)
        App().bUntaggedScanAs = quint8(row.drive);
}

const FileSystemRow* ByScanFile(quint8 code)
{
    return Find(&FileSystemRow::scanFile, code);
}

const FileSystemRow* ByEntry(quint8 code)
{
    return Find(&FileSystemRow::entry, code);
}

const FileSystemRow* ByMode(int mode)
{
    for (const FileSystemRow& row : kRows)
        if (row.mode == mode)
            return &row;
    return nullptr;
}

FileSysScanner* ScannerOf(const FileSystemRow& row)
{
    row.makeScanner();
    return row.scanner();
}

const FileSystemRow* NodeKeeper()
{
    for (const FileSystemRow& row : kRows)
        if (row.keepsHandedOverNodes)
            return &row;
    return nullptr;
}

void FreeScanData(TypeGroup group)
{
    for (const FileSystemRow* row = First(); row != End(); ++row) {
        FileSysScanner* scanner = row->typeGroup == group ? row->scanner() : nullptr;
        // Rows that share a scanner free it once.
        const bool freed = std::any_of(First(), row, [&](const FileSystemRow& r) { return r.scanner() == scanner; });
        if (scanner && !freed)
            scanner->FreeScanData();
    }
}

void MakeScanners()
{
    for (const FileSystemRow& row : kRows)
        row.makeScanner();
}

void DeleteScanners()
{
    for (const FileSystemRow& row : kRows)
        row.deleteScanner();
    GlobalApp& app = App();
    if (app.m_pCDFilesys)
        app.m_pCDFilesys->Cleanup();
    delete app.m_pCDFilesys;
    app.m_pCDFilesys = nullptr;
}

} // namespace FileSystems
