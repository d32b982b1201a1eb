// The NTFS scanner: boot sector, file records, run lists, log file, deep scan and its scan-file records.
#pragma once
#include "recovery/engine/fs/FileSysScanner.h"
#include "recovery/engine/fs/HfsForeignNodes.h"
#include "recovery/engine/fs/NtfsFileRecord.h"
#include "recovery/engine/fs/ntfs/NtfsRecords.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>

#include <unordered_map>
#include <vector>

class FatEntryReader;
namespace ScanFile { struct Header; class Writer; class Reader; }
struct ForeignNodeSource;
class RawFileSys;
class SignatureTable;
struct StoredNTDIR;
struct tagNTDIR;

// The NTFS scanner. One object lives for the whole process; the home window
// makes it and GlobalApp deletes it at exit. Between scans it keeps the last
// scan's geometry and tables, which the savers and previews read from.
//
// The FILE-record operations work on any 1,024-byte record buffer whatever
// the object last scanned. Every run table is the caller's own.
class NTFileSys : public FileSysScanner, public NtfsFileRecord
{
    Q_OBJECT

public:
    NTFileSys();
    ~NTFileSys() override;

    // What the scan threads call.
    void Initialize(const ScanRequest& request) override
    {
        TakeRequest(request);
        SetVolumeRange(request.startSector, request.endSector, request.path, request.image);
        m_nFsSubtype = request.partitionType;
    }
    void Reset() override { Init(); }
    void StartScan() override;
    void DeepScan() override;

    // Scan files: the header fields and sections of a saved scan, and the
    // state a loaded one restores (ReadScanFileTables false: the file does not
    // hold what its header announces).
    bool FillScanFileHeader(ScanFile::Header* header) const override;
    void WriteScanFileTables(ScanFile::Writer& out) const override;
    void RestoreFromScanFile(const ScanFile::Header& header) override;
    bool ReadScanFileTables(ScanFile::Reader& in, const ScanFile::Header& header) override;
    // Where its deep scan probed for HFS nodes, as handed to the HFS scanner.
    ForeignNodeSource HfsNodeSource() const override;
    CarvedLocation CarvedFileLocation() const override;
    // A carved file: the clusters its carving may have covered from where it
    // starts. A file of a FAT folder the deep scan met: its clusters from that
    // folder's origin. A file of the volume: its data attribute's runs, cut
    // at its size, with zero stretches for sparse runs and for what lies past
    // its initialized size; the runs end at the first one that leaves the
    // volume. False for data kept in the record itself (its bytes on disk
    // carry the record's update sequence) and for compressed data (LZNT1
    // units, not bytes of the file).
    bool EntryByteRuns(const tagNTDIR& entry, bool deleted, ByteRuns* runs) override;

    // The quick scan: the $MFT's run table, then the folder indexes from the
    // root and the records no index reached.
    bool LoadMftRuns();
    void BuildTreeFromRoot();
    bool WalkFolder(quint32 recordNumber);
    void SweepRootFolders();
    void CollectOrphans();
    quint32 FindFolderId(quint32 key) const;   // tree id, 0 when not in the tree
    // The two-phase road, when only some kinds of file are wanted: every record
    // into lists, then the wanted files with the folders above them.
    void LoadMftRecords();
    void BuildTreeFromLists();
    bool IsWantedExtension(const QString& name) const;

    // Scan life cycle.
    void Init();            // empty state; frees whatever the previous scan left
    void FreeScanData() override;
    // The root record is no entry of its own (its counts are taken back),
    // and entries without a parent hang under the root (5).
    static bool PlaceEntry(tagNTDIR* record);   // frees the tables and lists the last scan built
    void SetVolumeRange(quint64 start, quint64 end, const QString& sourcePath, bool imageSource);
    bool ReadBootSector();
    // Takes the volume state from a loaded scan file's header (2,246 bytes),
    // then the tables the file stores after it.
    void RestoreVolumeState(const unsigned char* header, quint32 headerBytes);
    void RestoreTables(const QByteArray& mftRuns, const QByteArray& foundRecords);

    // FILE records (the readers of NtfsFileRecord besides). hasAttrList, when
    // given, says whether the record carries an attribute list; m_bHasAttrList
    // keeps the same for the last call on this object.
    bool FindDataAttributeInBuffer(unsigned char* record, AttrLocator* locator, bool* hasAttrList = nullptr);
    bool FindIndexAttribute(unsigned char* record, AttrLocator* locator, bool* hasAttrList = nullptr);
    // The sizes of a non-resident $DATA attribute: allocated, data (the file's
    // length) and initialized (what was written; beyond it the file reads as zeros).
    enum class DataSize { kAllocated = 40, kData = 48, kInitialized = 56 };
    void GetDataSize(unsigned char* record, quint64* size, DataSize which);
    void GetDataSize(unsigned char* record, quint64* size, bool allocated)
    {
        GetDataSize(record, size, allocated ? DataSize::kAllocated : DataSize::kInitialized);
    }

    // Run lists. The collectors append to the caller's table and move the
    // locator past the runs; they return the sectors of the runs appended.
    // A malformed list empties the table unless keep is set, which keeps the
    // runs read before the fault.
    std::vector<RunRecord> DecodeRunList(unsigned char* record, quint16* offset, quint64* sectorTotal) const;
    quint64 CollectRuns(unsigned char* record, AttrLocator* locator, std::vector<RunRecord>* table, bool keep) const;
    quint64 CollectCompressedRuns(unsigned char* record, AttrLocator* locator,
                                  std::vector<CompressedRunRecord>* table, bool keep) const;
    // The same over a run list kept outside any record (one the $LogFile gave).
    quint64 CollectRuns(const QByteArray& list, std::vector<RunRecord>* table) const;
    quint64 CollectCompressedRuns(const QByteArray& list, std::vector<CompressedRunRecord>* table) const;
    void GetRunListBytes(unsigned char* record, quint64* bytes, AttrLocator* locator) const;
    // Where MFT record n lies, in volume-relative sectors (0: not in the table).
    // secondHalf is the sector of its second half when that lies in the next
    // run, else 0.
    quint64 RunListLookup(quint32 recordNumber, quint64* secondHalf) const;
    quint64 RunListLookup(quint32 recordNumber, quint64* secondHalf, const std::vector<RunRecord>& table) const;

    // Volume reads; sectors are volume-relative. fd 0 opens the source for the read.
    quint64 ClusterToSector(quint32 cluster) const;
    bool ReadSectors(quint64 sector, quint32 count, void* buffer, int fd = 0) const;
    bool ReadCluster(quint32 cluster, quint16 sectorOffset, void* buffer, quint16 count, int fd = 0) const;
    bool ReadVolumeBytes(quint64 sector, void* buffer, quint32 bytes) const;

    // Records on the volume: after a quick scan through the $MFT run table,
    // after a deep scan through the table of found records.
    bool FindFoundRecordSector(quint64* sector, quint32 recordNumber) const;
    bool LocateRecord(quint32 recordNumber, quint64* sector, quint64* secondHalf) const;
    // Reads the record at sector (its second half from secondHalf when not 0)
    // into a 1,024-byte buffer, zeroed first.
    bool ReadRecord(quint64 sector, quint64 secondHalf, unsigned char* record) const;

    // Attribute lists: the records that hold a file's $DATA (or a folder's index) extents.
    QVector<quint32> GetAttributeListRecords(unsigned char* record) const;
    QVector<quint32> ParseAttributeListBuffer(const unsigned char* buffer, quint32 bytes) const;
    void GetAttrListDataSize(unsigned char* record, quint64* bytes);
    bool LoadLogFileRuns();
    // Files whose record lost its data size wait here for the $LogFile search,
    // which gives what it finds back to them.
    void QueueUnsized(quint32 recordNumber, quint8 compression);
    void SearchLogFile();
    bool LogFileSize(quint32 recordNumber, quint64* size) const;
    const std::vector<UnsizedFileNode>& UnsizedFiles() const { return m_UnsizedFiles; }

    // A file's data for the savers and previews: its run table (RunRecord
    // entries, or CompressedRunRecord entries when the entry's compressed flag
    // is set), or, for resident data, an empty table with tableBytes the offset
    // of the $DATA attribute and up to 1,024 bytes of the value in
    // residentBuffer (which must hold 1,024 bytes). initialized, when given,
    // gets the bytes of the file written so far, from which on it reads as
    // zeros; the whole file (~0) when the record does not say.
    QByteArray ReadFileRunList(StoredNTDIR* entry, quint32* tableBytes, quint32* clusters, void* residentBuffer,
                               quint64* initialized = nullptr);
    // The clusters of a carved file of size bytes that starts at startCluster.
    QVector<quint32> BuildCarvedClusterList(quint32 startCluster, qint64 size) const;

    // The deep scan: the cluster size when nothing else gives it, the $MFT
    // and the free clusters of the $Bitmap, the walk over every sector, and
    // the result trees of what it found.
    quint16 FindClusterSize(quint32 startOffset);
    void LocateMftAndBitmap();
    void ScanMetadata();
    void AssembleDeepResults();
    bool AddFoundRecordEntry(unsigned char* record, tagNTDIR* entry);
    // Reads the found record at `sector` and adds it as entry `id` below `parentId`.
    bool AddFoundEntryAt(quint64 sector, quint32 id, quint32 parentId, tagNTDIR* entry);
    void AddFoundChildren(quint32 parentRecord, quint32 parentId);
    void BuildLostFolders();
    void BuildLostFiles();
    void BuildRawDataTree();
    void BuildFatFolderTree();
    // Hands the HFS leaf nodes the walk met to the HFS scanner, which adds their trees.
    void BuildHfsResults();
    // HFS B-tree leaf nodes met by the deep scan's walk, until the hand-over.
    HfsForeignNodes m_HfsNodes;

    // Deep-scan lookups.
    bool IsKnownFolder(quint32 key) const;
    bool IsFreeCluster(quint64 cluster) const { return IsClusterInFreeRuns(m_FreeRuns, cluster); }

    // Geometry of the volume being scanned.
    quint16 m_wSectorsPerCluster = 0;
    quint8 m_bImageSource = 0;
    quint64 m_llMftSector = 0;
    quint64 m_llMftMirrSector = 0;
    quint64 m_llVolumeStart = 0;
    quint64 m_llVolumeEnd = 0;
    quint64 m_llVolumeSectors = 0;
    quint64 m_llBootSectors = 0;     // the volume's length by its boot sector, past a cut source too
    quint64 m_llSavedStart = 0;      // the last range given, kept by Init
    quint64 m_llSavedEnd = 0;
    QString m_strSourcePath;
    quint8 m_nRootRecord = 0;
    quint8 m_nFsSubtype = 0;

    // What the last record finder and GetDataSize saw.
    quint8 m_bHasAttrList = 0;
    quint16 m_wDataAttrOffset = 0;
    quint16 m_wDataRunsOffset = 0;

    // Quick-scan state: the $MFT's runs and one state byte per record.
    std::vector<RunRecord> m_MftRuns;
    quint32 m_dwMftSectors = 0;
    std::vector<quint8> m_RecordState;

    // Deep-scan state.
    std::vector<FoundMftRecord> m_FoundRecords;
    quint32 m_dwFirstRecordNo = 0;
    std::vector<FreeClusterRun> m_FreeRuns;
    std::vector<FoundFolderNode> m_FoundFolders;
    std::vector<CarvedFileNode> m_CarvedFiles;
    quint8 m_bCarveFreeOnly = 0;
    quint32 m_dwNextEntryId = 0;
    quint32 m_dwClusterCursor = 0;
    quint8 m_bClusterGuess = 0;
    quint8 m_bFatRootAdded = 0;
    quint8 m_bLostRootAdded = 0;

    // The $LogFile's extents, looked up once a scan.
    std::vector<LogFileRun> m_LogFileRuns;
    quint8 m_bLogFileKnown = 0;
    std::vector<UnsizedFileNode> m_UnsizedFiles;

signals:
    void SwitchingToDeepScan();

private:
    // EntryByteRuns for a file of the volume.
    bool FileByteRuns(const tagNTDIR& e, ByteRuns* runs);

    struct OrphanNode {
        quint32 dwRecord = 0;
        quint32 dwParent = 0;
        bool bPlaced = false;
    };

    // A folder or file record the MFT load kept.
    struct MftNode {
        quint32 dwRecord = 0;
        quint32 dwParent = 0;
        QString strName;
        quint32 dwModLow = 0, dwModHigh = 0, dwCreateLow = 0, dwCreateHigh = 0;
        quint64 llSize = 0;
        quint8 bFlags = 0;      // 0x01 deleted, 0x02 compressed, 0x08 encrypted
        quint8 bSizeFromLog = 0;
    };

    void EnsureParentChain(quint32 parent);
    void AddListedFolder(const MftNode& node, quint32 parent);
    quint32 RecordCount() const { return m_dwMftSectors / 2; }
    void MarkRecord(quint32 recordNumber);
    bool IsRecordMarked(quint32 recordNumber) const;
    // False for a record the table does not hold, that is no FILE record, or
    // (*unreadable set) that could not be read.
    bool ReadListedRecord(quint32 recordNumber, unsigned char* record, bool* unreadable = nullptr) const;
    // A folder whose index could not be read whole: marked and counted once;
    // the root's mark waits for the tree's root. Its entries may still come
    // back from their own records in the orphan pass.
    void NoteIndexPartlyRead(quint32 folder);
    bool CollectMftRuns(quint64 sector, bool mirror);
    // Index walk.
    bool WalkIndexAllocation(const std::vector<RunRecord>& runs, quint32 folder);
    bool WalkIndexRoot(unsigned char* record, int firstEntry, quint32 folder);
    bool WalkEntries(const unsigned char* block, int first, int end, quint32 folder);
    void AddIndexEntry(const unsigned char* entry, quint32 folder);
    // Entries and their counting.
    void AddEntry(tagNTDIR* entry, char16_t* name);
    void AddFolderEntry(tagNTDIR* entry, char16_t* name);
    void EnsureTreeRoot();
    void ReportProgress(bool force);
    void AddPlaceholderFolder(quint32 id, quint32 parent, const QString& name);
    void AddLostRoot();
    // Records no index reached.
    bool AddOrphanRecord(quint32 recordNumber, quint32 parent);
    void PlaceOrphanFolders();
    void PlaceOrphanFiles();
    void PlaceUnderMissingParent(quint32 parent);
    void ListFolder(quint32 key, quint32 treeId) { m_FolderIds.insert(key, treeId); }

    QHash<quint32, quint32> m_FolderIds;        // record number as children name it -> tree id
    std::vector<OrphanNode> m_OrphanFolders;
    QHash<quint32, size_t> m_OrphanFolderIndex; // record number -> index in m_OrphanFolders
    std::vector<OrphanNode> m_OrphanFiles;
    QHash<quint32, MftNode> m_MftFolders;      // by record number
    std::vector<MftNode> m_MftFiles;
    quint32 m_dwWalkDepth = 0;
    bool m_bRootIndexPartlyRead = false;
    quint32 m_dwProgress = 0;
    quint32 m_dwSignalsDue = 0;

    bool FindAttributeNotingList(unsigned char* record, AttrLocator* locator, bool dataToo, bool* hasAttrList);
    quint64 NonResidentDataSize(unsigned char* record, AttrLocator* locator, bool listed);
    // Initialized size of a record whose $DATA keeps its sizes (data size not 0), else ~0.
    quint64 InitializedBytes(unsigned char* record);
    void TakeFoundRecord(quint64 sector, const unsigned char* bytes, bool fromTable);
    bool TakeFatFolder(quint64 sector, const unsigned char* bytes);
    quint64 CarveCluster(const SignatureTable& table, quint64 sector, CarveResult&& found);
    quint64 ForwardScanLength(quint64 cluster, quint64 bound, const SignatureTable& table) const;
    bool PlaceFoundRecord(size_t index, quint32 parentId);
    bool PlaceFoundFolder(size_t index, quint32 parentId);
    bool AddFoundFolderEntry(size_t index, quint32 parentId);
    void IndexFoundChildren();
    // Found files and NTFS folders by the parent record they name, in list order.
    std::unordered_map<quint32, std::vector<size_t>> m_FilesByParent;
    std::unordered_map<quint32, std::vector<size_t>> m_FoldersByParent;
    bool m_bChildrenIndexed = false;
    quint32 AddDeepPlaceholder(quint32 parentRecord, quint32 number);
    bool FillRecordEntry(unsigned char* record, tagNTDIR* entry, char16_t* name);
    void AddCountedEntry(tagNTDIR* entry, char16_t* name);
    quint8 VoteFatClusterSize() const;
    void AddFatFolderEntry(quint32 id, quint32 parent, quint64 location, quint64 origin, quint32 number);
    void AddFatEntry(tagNTDIR* entry, char16_t* name);
    void WalkFatDirectories(FatEntryReader& fat, quint32 cluster, quint32 id, quint64 origin);
    // The found folders by key, brought up to date with the list when asked.
    mutable QHash<quint32, size_t> m_FoundFolderIndex;
    mutable size_t m_FoundFoldersIndexed = 0;
    void QueueIfUnsized(quint32 recordNumber, unsigned char* record);
    QHash<quint32, size_t> m_UnsizedIndex;      // record number -> its queued node
    quint64 AppendRuns(const unsigned char* r, int size, quint16* offset, std::vector<RunRecord>* table, bool keep) const;
    quint64 AppendCompressedRuns(const unsigned char* r, int size, quint16* offset,
                                 std::vector<CompressedRunRecord>* table, bool keep) const;
    bool ReadSourceRange(quint64 absoluteSector, void* buffer, quint32 bytes, int fd) const;
    bool ReadRecordNumber(quint32 recordNumber, unsigned char* record) const;
    QVector<quint32> ReadNonResidentList(unsigned char* record, int attr) const;
};
