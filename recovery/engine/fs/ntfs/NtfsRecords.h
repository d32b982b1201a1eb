#pragma once
#include "recovery/engine/fs/NtfsFileRecord.h"
#include "recovery/engine/fs/carving/CarveResult.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstring>
#include <vector>

// The records the NTFS scanner builds from FILE records and run lists, and the
// rule that turns run records into sectors.

constexpr quint32 kNtfsSectorBytes = 512;  // sectors of an NTFS source
constexpr int kNtfsNameUnits = 260;        // units of a result entry's name, without its closing zero

// Copies the text, cut to kNtfsNameUnits units, and a closing zero.
void CopyEntryName(const QString& text, char16_t* name);

#pragma pack(push, 1)

// One decoded run; scan files store tables of them byte for byte.
struct RunRecord {
    quint32 dwLinkSlot;     // stored pointer slot, always 0
    quint32 dwLength;       // clusters
    quint32 dwRawOffset;    // the offset field as stored, zero-extended; 0 for a sparse run
    quint8 bOffsetWidth;    // 0 to 4 bytes
    quint8 bMark;           // 'S' first run of one run list, 'M' the runs after it

    void ClearPointerSlots() { dwLinkSlot = 0; }
};

// One run of a compressed attribute (compression units of 16 clusters).
struct CompressedRunRecord {
    quint32 dwLength;
    quint32 dwRawOffset;
    quint8 bOffsetWidth;
    quint8 bMark;           // 'S', 'M', or 0 for a unit fill the decoder inserted
    quint8 bUnitTail;       // 1: clusters of a compression unit that is not full
    quint8 bHole;           // 1: sparse clusters beyond any unit fill

    void ClearPointerSlots() {}
};

// One FILE record met by a deep scan; scan files store tables of them.
struct FoundMftRecord {
    quint64 llSector;       // volume-relative; the record fills this sector and the next
    quint32 dwEntryId;
    quint32 dwParentRecord; // 0 when the record names no parent
    quint32 dwRecordNumber;
    quint8 bIsFile;         // 0 for a folder record
    quint8 bPlaced;

    void ClearPointerSlots() {}
};

#pragma pack(pop)

static_assert(sizeof(RunRecord) == 14, "run record");
static_assert(sizeof(CompressedRunRecord) == 12, "compressed run record");
static_assert(sizeof(FoundMftRecord) == 22, "found MFT record");
static_assert(offsetof(FoundMftRecord, dwRecordNumber) == 16, "record number");

// A run of free clusters of the volume's $Bitmap.
struct FreeClusterRun {
    quint32 dwStartCluster = 0;
    quint32 dwCount = 0;
};

// A folder a deep scan met: an NTFS folder record or a FAT directory cluster.
struct FoundFolderNode {
    quint32 dwEntryId = 0;  // NTFS: the entry id of its found record; FAT: 0
    quint32 dwParent = 0;   // NTFS: parent record; FAT: first cluster of ".." (0 for the root)
    quint64 llSector = 0;   // volume-relative
    quint8 bPlaced = 0;
    quint32 dwKey = 0;      // NTFS: record number; FAT: the folder's own cluster
    quint8 bFatFolder = 0;
};

// A file a deep scan recognised by its signature: what the raw-data tree needs
// of the entry the signature matcher filled.
struct CarvedFileNode {
    QString extension;              // 7 units at most
    CarveResult found;              // its length within the volume and 32 bits
    quint64 llCluster = 0;
};

// An extent of the $LogFile.
struct LogFileRun {
    quint32 dwFirstCluster = 0;
    quint32 dwCountMinusOne = 0;
};

// The signed cluster offset of a run as its width stores it.
qint64 RunSignedOffset(quint32 rawOffset, quint8 width);

// Where a run starts, in volume-relative sectors: an 'S' run at its own offset,
// an 'M' run relative to the previous run's start; a run without an offset
// (sparse, or a unit fill) leaves the start where it was.
qint64 RunStartSector(qint64 previousStart, quint8 mark, quint32 rawOffset, quint8 width,
                      quint16 sectorsPerCluster);

template <class Run> qint64 RunStartSector(qint64 previousStart, const Run& run, quint16 sectorsPerCluster)
{
    return RunStartSector(previousStart, run.bMark, run.dwRawOffset, run.bOffsetWidth, sectorsPerCluster);
}

// The records of a run table as the scanner hands it out (ReadFileRunList).
template <class Run> std::vector<Run> RunsOf(const QByteArray& table)
{
    std::vector<Run> runs(size_t(table.size()) / sizeof(Run));
    if (!runs.empty())
        std::memcpy(runs.data(), table.constData(), runs.size() * sizeof(Run));
    return runs;
}

// Answers whether the free runs (in ascending order) hold a cluster, for
// clusters asked in ascending order.
class FreeRunCursor
{
public:
    explicit FreeRunCursor(const std::vector<FreeClusterRun>& runs) : m_runs(runs) {}
    bool Holds(quint64 cluster);

private:
    const std::vector<FreeClusterRun>& m_runs;
    size_t m_next = 0;
};

bool IsClusterInFreeRuns(const std::vector<FreeClusterRun>& runs, quint64 cluster);

// A file record whose data size read as 0, waiting for the $LogFile search,
// and what that search gave it.
struct UnsizedFileNode {
    quint32 dwRecord = 0;
    quint32 dwCluster = 0;          // volume cluster holding the record's first sector
    quint32 dwMftCluster = 0;       // the record's cluster within the $MFT data
    quint16 wSectorInCluster = 0;   // the record's sector within that cluster
    quint16 wDataAttrOffset = 0;    // of the $DATA attribute in the record
    quint16 wRunsOffset = 0;        // of the run list within that attribute
    quint8 bCompression = 0;        // 0 none, 1 compressed, 2 encrypted
    // From the $LogFile: the file's size and its run table (RunRecord, or
    // CompressedRunRecord entries for a compressed file) with the sectors it covers.
    quint64 llSize = 0;
    QByteArray runTable;
    quint64 llRunSectors = 0;
};
