#pragma once
#include <QtGlobal>

// The four numberings of the same file systems. Each is stored as it stands
// (drive records, result entries and scan files rely on the values), so none
// may be renumbered; the file-system table ties them together.

// Drive::bFileSystem: what a volume holds.
enum DriveFileSystem : quint8 {
    kDriveHfsPlus = 0,   // HFS+ and HFSX
    kDriveHfs = 1,
    kDriveFat = 2,
    kDriveExFat = 3,
    kDriveNtfs = 4,
    kDriveDisc = 5,      // the savers' kind of an optical source; no volume record carries it
    kDriveApfs = 6,
    // No volume scanner here names its file system (no signature or tool does,
    // or it is a disc's, which the disc readers take): its scan searches for one.
    kDriveUnnamed = 7,
};

// tagNTDIR::bFileSystemCode: which kind of scan made an entry.
enum EntryFileSystem : quint8 { kEntryFat = 1, kEntryNtfs = 2, kEntryExFat = 4, kEntryHfs = 8 };

// The scan file's file-system byte.
namespace ScanFile {
enum FileSystemCode : quint8 { kHfs = 0, kFat = 1, kExFat = 3, kApfs = 6, kNtfs = 7 };
}

// How an entry is added to the result tree, by the kind of scan.
enum AddEntryMode { kModeFat = 1, kModeNtfs = 2, kModeExFat = 3, kModeHfs = 5 };

// The file-type catalogue's blocks of type codes, one per kind of entry.
enum TypeGroup : quint8 { kHfsTypes = 0, kFatTypes = 1, kNtfsTypes = 2, kExFatTypes = 3 };
