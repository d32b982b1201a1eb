// The one table of the file systems the volume scans know and the scanner each gets.
#pragma once
#include "common/FileSystemCodes.h"
#include "recovery/engine/results/EntryDates.h"

class FileSysScanner;
class QObject;
class QSavingFilesThread;
class ScanThread;
struct tagNTDIR;

// One row per file system the volume scans know: the numbers each stored
// record gives it, and the scanner, scan thread and saver that serve it.
// Adding a file system means a folder of its own and a row here.
struct FileSystemRow {
    DriveFileSystem drive;
    EntryFileSystem entry;
    ScanFile::FileSystemCode scanFile;
    AddEntryMode mode;
    quint32 rootId;         // id of the results' root folder
    const char* name;       // as an image's description names it
    quint8 previewKind;     // how the preview during a scan reads its files
    TypeGroup typeGroup;    // the file-type catalogue's block for its entries
    // Fixes up the parent of an entry of this mode before it is listed; false
    // when the entry is not listed at all.
    bool (*placeEntry)(tagNTDIR* record);
    // An entry whose folder was not met yet hangs under a stand-in folder.
    bool placeholderFolders;
    EntryDateRule dates;    // the dates of its entries in the results list
    // Its scanner keeps the HFS nodes other file systems' deep scans meet and
    // hand over, and their lists go into those scans' files.
    bool keepsHandedOverNodes;
    // Its scan files keep entry names in the catalog's form (':' for '/'),
    // and a loaded one is replayed as one catalog tree.
    bool catalogTree;
    // The program's scanner (null until made) and the maker of it.
    FileSysScanner* (*scanner)();
    void (*makeScanner)();
    void (*deleteScanner)();
    ScanThread* (*makeThread)(QObject* parent);
    bool (QSavingFilesThread::*save)(tagNTDIR* entry, quint8 deleted);
};

namespace FileSystems {

// Every row, in drive-code order; [First, End) for a range-for.
const FileSystemRow* First();
const FileSystemRow* End();

// The row of a drive record's, a scan file's or an entry's code; null for
// none. Codes that more rows share (an entry's) give the first.
const FileSystemRow* ByDrive(quint8 code);
// The row a drive record's volume is served as: the first row with the
// scanner its own row gives (a volume tagged with nothing: the row of the
// scanner its last scan chose). Its results, scan file and saver are that row's.
const FileSystemRow* ScanRow(quint8 code);
// A scan of a volume with the drive code ran (or a loaded scan file holds
// one) as the row's file system: a volume tagged with nothing is served so
// from now on; any other keeps its own row.
void NoteScannedAs(quint8 code, const FileSystemRow& row);
const FileSystemRow* ByScanFile(quint8 code);
const FileSystemRow* ByEntry(quint8 code);
const FileSystemRow* ByMode(int mode);

// The row's scanner, made first when the program has none yet.
FileSysScanner* ScannerOf(const FileSystemRow& row);

// The first row whose scanner keeps the nodes other deep scans hand over.
const FileSystemRow* NodeKeeper();

// Frees what the last scan built in every scanner of the rows of one group.
void FreeScanData(TypeGroup group);

// The program's scanners: the home window makes them, and the program deletes
// them (the disc scanner too) before its exit actions.
void MakeScanners();
void DeleteScanners();

} // namespace FileSystems
