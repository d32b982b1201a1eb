#pragma once
#include <QtGlobal>

// An NTFS FILE record met by a deep scan of another file system; scan files
// store the table of them byte for byte.
#pragma pack(push, 1)
struct NtfsRecordInfo {
    quint64 llSector;          // volume sector
    quint32 dwReserved;
    quint32 dwParent;          // low 32 bits of the first $FILE_NAME's parent
    quint32 dwOwn;             // the record's own number
    quint8 bFile;              // 1: not a directory (and not yet placed in a tree)
    quint8 bDirectory;         // 1: a directory, or a file already placed
};
#pragma pack(pop)
static_assert(sizeof(NtfsRecordInfo) == 22, "ntfs record info");
