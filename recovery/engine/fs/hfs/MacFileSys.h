// The HFS and HFS Plus scanner: catalog, extents, node search, deep scan and its scan-file records.
#pragma once
#include "common/HfsHeaders.h"
#include "common/HfsVolumeSeen.h"
#include "recovery/engine/fs/FileSysScanner.h"
#include "recovery/engine/fs/ForeignNodeSource.h"
#include "recovery/engine/fs/hfs/HfsCatalogRecords.h"
#include "recovery/engine/fs/hfs/HfsLostLeaves.h"
#include "recovery/engine/fs/hfs/HfsScanRecords.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <utility>
#include <vector>

class CatalogLeafNode;
struct MacCarvedFile;
struct RawTypeFolder;

struct CatalogRecord;
struct tagNTDIR;
class QTreeWidgetItem;

// The scanner of HFS, HFS+ and HFSX volumes. One object lives for the whole
// process; each scan resets it, and what a scan found stays in it for the
// result views and the savers until FreeScanData.
class MacFileSys : public FileSysScanner
{
    Q_OBJECT

public:
    explicit MacFileSys(QObject* parent = nullptr);
    ~MacFileSys() override;

    // Scan life cycle, called on the scan thread. The source and range are
    // the current drive record's.
    void Initialize(const ScanRequest& request) override;
    void Reset() override { Init(); }
    void StartScan() override;
    void DeepScan() override;
    void Init();
    // The source, range, sector size and kind of volume of the request it holds.
    void SetSource();
    void FreeScanData() override;
    // Entries without a parent, or under NTFS's root number, hang under the root (2).
    static bool PlaceEntry(tagNTDIR* record);
    void QueueFoundNodes();
    // False when a stop ended the catalog gathering.
    bool BuildResultTrees();

    // Volume location.
    bool OpenVolume();
    bool ReadVolumeHeader(quint64 sector);
    bool ReadMasterDirectoryBlock(quint64 sector);
    void ReadExtentsTreeHeader();
    void ReadCatalogTreeHeader();
    bool IsExtentsTreeHeaderValid();
    bool IsCatalogTreeHeaderValid();
    quint16 FindCatalogNodeSize();
    bool IsCatalogNodeSizeValid() const;
    // Takes the volume state from a loaded scan file's header instead of the disk.
    void RestoreVolumeState(const unsigned char* header, quint32 headerBytes);
    // Scan files: the header fields and the tables a loaded scan reads files with.
    // False when a value cannot be stored (a run beyond 32-bit sectors) or the
    // file does not hold the tables its header announces.
    bool FillScanFileHeader(ScanFile::Header* header) const override;
    void WriteScanFileTables(ScanFile::Writer& out) const override;
    void RestoreFromScanFile(const ScanFile::Header& header) override;
    bool ReadScanFileTables(ScanFile::Reader& in, const ScanFile::Header& header) override;
    CarvedLocation CarvedFileLocation() const override;
    // A carved file: one stretch from its byte. A file of a FAT folder the
    // deep scan met: its clusters from that folder's origin in this volume.
    // A catalog file: its data fork's blocks (ForkByteRuns).
    bool EntryByteRuns(const tagNTDIR& entry, bool deleted, ByteRuns* runs) override;
    // A catalog file's fork: its extents in the record, then those of the
    // extents overflow file where they do not cover its size, in whole blocks.
    // An extent that starts past the volume's end ends the fork there. False
    // where no extent of a fork that has bytes lies inside the volume.
    bool ForkByteRuns(const tagNTDIR& entry, bool resource, ByteRuns* runs);
    // The first sector past the volume: its range, or the end its header
    // declares when that lies further (a source cut short).
    quint64 VolumeEndSector() const;
    // What the volume holds: its range, or what its header declares when more.
    quint64 VolumeBytes() const;
    quint64 BlockBytes() const;
    // The nodes another file system's deep scan handed over, in that scan's
    // file: true when these lists came from the deep scan of `from`.
    bool HoldsNodesHandedOverFrom(const ForeignNodeSource& from) const override;
    // Counts (268, 272), block size (198) and catalog node size (254); false
    // when a node lies beyond 32-bit sectors.
    bool FillFoundNodeHeader(ScanFile::Header* header) const;
    // The same, and where the HFS volume of the handed-over nodes lies.
    bool FillHandedOverNodeHeader(ScanFile::Header* header) const override;
    void WriteFoundNodeLists(ScanFile::Writer& out) const override;
    bool ReadFoundNodeLists(ScanFile::Reader& in, const ScanFile::Header& header);
    bool ReadHandedOverNodes(ScanFile::Reader& in, const ScanFile::Header& header,
                             const ForeignNodeSource& from) override;
    // After a load: the geometry the hand-over gave, for the lists just read.
    // False when the file places the HFS volume outside its host.
    bool ConfigureFoundNodes(const ForeignNodeSource& from, const ScanFile::Header& header);

    // Fork extents and block reads. The lookups append what they find to the
    // caller's own list, so savers on other threads never share one.
    quint32 NodesInExtent(const ExtentListNode* extent, bool catalog) const;
    quint32 ExtentIndexOfNode(quint32 node, quint32* offsetInExtent) const;
    quint64 VolumeToDiskSector(quint64 volumeSector) const;
    bool SearchExtentsTree(quint32 fileId, quint8 forkType, quint64 nodeSector, ExtentList* found);
    ExtentList CollectOverflowExtents(quint32 fileId, quint8 forkType);
    bool FindExtentsInNodeList(quint32 fileId, quint8 forkType, ExtentList* found);

    // Free-block search, the first phase of a deep scan.
    void FindFreeRuns();
    void FindFreeRunsHfsPlus();
    void FindFreeRunsHfs();

    // Where allocation block n starts, in absolute sectors of the source.
    quint64 BlockToSector(quint64 block) const;
    quint32 SectorSize() const { return m_dwSectorSize; }
    // For nodes handed over by another file system's scan of a source.
    void SetSectorSize(quint32 bytes) { m_dwSectorSize = bytes ? bytes : 512; }

    // Lists, in the order the scan builds them.
    CatalogNodeRun* m_pFoundRunHead = nullptr;
    CatalogNodeRun* m_pFoundRunTail = nullptr;
    ExtentsNodeInfo* m_pExtentsNodeHead = nullptr;
    ExtentsNodeInfo* m_pExtentsNodeTail = nullptr;
    FreeSectorRun* m_pFreeRunHead = nullptr;
    FreeSectorRun* m_pFreeRunTail = nullptr;
    ExtentsNodeInfo* m_pJournalExtentsHead = nullptr;
    ExtentsNodeInfo* m_pJournalExtentsTail = nullptr;
    ExtentList m_pCatalogRuns;          // catalog extents, or found node runs in sectors
    ExtentList m_pExtentsFileExtents;   // extents of the extents overflow file

    // Geometry.
    quint32 m_dwSectorsPerBlock = 0;
    QString m_strDevicePath;
    HFSPlusVolumeHeader m_VolumeHeader{};   // host order
    HFSMasterDirectoryBlock m_Mdb{};        // host order
    quint16 m_wCatalogNodeSize = 0;
    quint16 m_wExtentsNodeSize = 0;
    quint64 m_llVolumeSectors = 0;
    quint64 m_llVolumeStart = 0;
    quint8 m_bHfsVolume = 0;
    quint8 m_bImageSource = 0;
    quint64 m_llExtentsHeaderSector = 0;
    quint64 m_llCatalogHeaderSector = 0;
    // The volume whose deep scan handed the found nodes over (path empty: none).
    ForeignNodeSource m_NodeHost;
    BTreeInfo m_ExtentsTree;
    BTreeInfo m_CatalogTree;
    quint64 m_llExtentsRootSector = 0;
    quint32 m_dwExtentsFileExtentCount = 0;
    quint64 m_llHfsBaseSector = 0;          // first sector of a plain HFS volume
    // Where HFS Plus block 0 lies past the volume start: a deep scan of a
    // range whose start holds no header takes it from a header copy it met.
    quint64 m_llBlockOffset = 0;
    // Volume header copies the sector pass met where no header was read.
    HfsVolumeHeadersSeen m_HeadersSeen;
    // ... and the journal's marks, which tell the start when no copy is left.
    HfsJournalAnchorsSeen m_JournalSeen;
    // ... and the sectors where a known signature begins, which place the
    // volume by the files that begin there when nothing else does.
    std::vector<quint64> m_SignatureSectors;
    // Nothing placed the volume in its range: its blocks are counted from
    // the range's start, which may not be the volume's.
    bool m_bStartUnknown = false;

    // Records of other file systems the sector pass met, and the trees made of them.
    std::vector<NtfsRecordInfo> m_NtfsRecords;
    ForeignDirNode* m_pForeignDirHead = nullptr;
    ForeignDirNode* m_pForeignDirTail = nullptr;
    QSet<quint32> m_ForeignDirIds;      // own ids of the list's nodes, both kinds
    quint32 m_dwNextForeignId = kFirstForeignId;
    quint8 m_bNtfsFoldersMade = 0;
    quint8 m_bFatFoldersMade = 0;
    static constexpr quint32 kFirstForeignId = 1000000;
    // The allocated size of the record's $DATA; its initialized size and,
    // when asked, its data size (the file's length) go to the out parameters.
    static quint64 GetDataAttributeSizes(unsigned char* record, quint64 volumeSectors, quint32 sectorSize,
                                         quint64* initializedSize, quint64* dataSize = nullptr);
    bool IsForeignDirListed(quint32 id) const { return m_ForeignDirIds.contains(id); }
    // The sector pass's tests for an NTFS FILE record and a FAT directory start
    // at volume sector v (held bytes from p on); true when the sector was one.
    bool ProbeNtfsRecord(quint64 v, const quint8* p, quint64 held);
    bool ProbeFatDirectory(quint64 v, const quint8* p);
    void FreeForeignData();
    void BuildFatFolders();
    void BuildNtfsFolders();

    // Values a loaded scan file carries for the foreign-record trees.
    quint32 m_dwNtfsRecordCount = 0;
    quint16 m_wNtfsClusterSectors = 0;
    quint8 m_byFatClusterSectors = 0;
    quint8 m_byFatDateMode = 0;

    // Free-space counters of the free-block search.
    quint64 m_llFreeBlocksInRuns = 0;
    quint64 m_llFreeBitsSeen = 0;

    // What the catalog gathering found, until the folder trees are built.
    QSet<quint32> m_GatheredFileIds;
    QHash<quint32, QTreeWidgetItem*> m_FolderItems;
    QSet<quint32> m_GatheredFolderIds;
    QSet<quint32> m_PlacedFolderIds;
    QList<quint32> m_MissingParentIds;   // parent of every gathered file, in order
    QSet<quint32> m_WantedParentIds;
    QSet<quint32> m_OversizedParents;    // folders of files whose size field was trimmed
    quint32 m_dwCopyPairCount = 0;
    quint32 m_dwFolderCount = 0;
    MyMacDirList* m_pFolderHead = nullptr;
    MyMacDirList* m_pFolderTail = nullptr;
    FolderPlaceNode* m_pPlaceQueueHead = nullptr;
    FolderPlaceNode* m_pPlaceQueueTail = nullptr;
    FolderCopyPair* m_pCopyPairHead = nullptr;
    FolderCopyPair* m_pCopyPairTail = nullptr;
    quint8 m_bHfsFoldersMade = 0;

    // Catalog gathering and the passes that follow it.
    // False when a stop ended it; the stop is then lowered so that the
    // passes after it show what was gathered.
    bool GatherCatalogEntries(int kind);
    void UpdateEntries(int kind);
    bool IsTypeCodeSeen(quint32 code) const;
    bool IsFileIdGathered(quint32 id) const;
    bool IsFolderIdGathered(quint32 id) const;
    bool IsFolderPlaced(quint32 id) const;
    bool FindFolderItem(quint32 id) const;
    quint64 NextFreeId() const;
    void MarkFolderPath(quint32 folderId);
    bool IsWantedExtension(const QString& name) const;
    static quint32 GetPictureCategory(const QString& name);
    bool KindFilterApplies() const;

    // Deep scan: the pass over every sector of the volume, and the tree of the
    // files it recognised by their signatures.
    void ScanSectors();
    void BuildRawData();
    void FreeCarvedData();
    static bool IsCatalogLeafNode(const quint8* node, quint16 nodeSize);
    // A 512-byte leaf node of a plain HFS catalog, its records within it.
    static bool IsHfsCatalogLeafNode(const quint8* node);
    // The node descriptor's links are written before any check.
    bool IsExtentsLeafNode(const quint8* node, quint16 nodeSize, quint32* backLink, quint32* forwardLink) const;
    // The same test where the volume holds `blocks` allocation blocks.
    static bool IsExtentsLeafNode(const quint8* node, quint16 nodeSize, quint64 blocks, quint32* backLink,
                                  quint32* forwardLink);
    // Extents nodes in ascending backward links, stably; the list's head and tail follow.
    void SortExtentsNodes(ExtentsNodeInfo* head, bool journal);
    // Numbers the main list's nodes along the forward links from the first
    // leaf, then the rest in list order, and orders the list by those numbers.
    void ChainExtentsNodes(ExtentsNodeInfo* head);
    static constexpr quint32 kUnorderedExtentsNode = 10000000;
    static constexpr quint32 kMaxNameUnits = 255;
    // Units before the first 0, at most kMaxNameUnits.
    static quint32 NameLength(const QString& name);
    MacCarvedFile* m_pCarvedHead = nullptr;
    MacCarvedFile* m_pCarvedTail = nullptr;
    RawTypeFolder* m_pRawTypeHead = nullptr;
    RawTypeFolder* m_pRawTypeTail = nullptr;

    // Folder trees, also for the HFS nodes another file system's deep scan met.
    void EnsureTreeRoot();
    void BuildHfsTrees(int kind);
    void ResetFolderItems();
    void BuildHfsFolders(int kind);
    void BuildLostFolders(int kind);
    void ClearIdSets();
    void FreeFolderRecords();

signals:
    void SetMaxProgress(unsigned long maximum);
    void SetProgress(unsigned long value);
    void OnResetProgress();
    void OnSetStatusMsg(bool refresh);
    void HFS_PLUSRunningPreview(void* entry, QString name);
    void ResetPixmap();
    void HideMacFileSysWidget(const QString& summary);

private:
    struct BitmapWalk;

    void TakeWholeRange();
    void TakeGeometryFromNodes();
    quint64 FirstFoundNodeSector() const;
    bool StartFitsNodes(quint64 at, const std::vector<std::pair<quint32, quint32>>& extents) const;
    // The trees of the foreign records and of the files found by their signatures.
    void BuildFoundTrees();
    bool OpenHfsPlusVolume();
    bool HeaderForksReadable() const;
    bool CatalogPastVolumeEnd() const;
    bool OpenHfsVolume();
    bool ReadTreeHeader(const ExtentList& extents, quint64* headerSector, BTreeInfo* tree,
                        quint16* nodeSize);
    quint64 HfsFileBytes(bool catalog) const;
    quint64 NodeSector(quint32 node, bool* found) const;
    bool ReadNode(quint64 sector, QByteArray* node) const;
    bool SearchExtentsNode(quint32 fileId, quint8 forkType, quint64 sector, ExtentList* found,
                           int depth, int* visits);
    // The overflow lookup follows the results list: only an entry it shows
    // is looked up (in the deep scan's node list or the extents tree).
    ExtentList ForkExtents(const tagNTDIR& e, bool resource);
    void AppendFreeRun(quint64 firstBlock, quint64 endBlock);
    bool WalkBitmapBits(BitmapWalk* walk, const unsigned char* bytes, quint32 count);
    void SkipBitmapBits(BitmapWalk* walk, quint64 bits);
    void WalkBitmapAt(BitmapWalk* walk, int fd, quint64 sector, QByteArray* buffer);

    // Catalog gathering.
    struct GatherState;
    qint64 ReadCatalogNodes(int fd, const ExtentListNode* run, quint32 first, quint32 count, QByteArray* buffer,
                            const unsigned char** nodes) const;
    void GatherNode(GatherState* g, const unsigned char* node, quint64 number);
    // The folders whose records lay in catalog leaves the quick scan could
    // not read: marked and counted once the trees are built.
    void MarkPartlyReadFolders();
    HfsLostLeaves m_LostLeaves;
    void GatherFolder(GatherState* g, const CatalogRecord& rec, quint32 folderId);
    void GatherFile(GatherState* g, const CatalogRecord& rec);
    bool FillFileEntry(GatherState* g, const CatalogRecord& rec, tagNTDIR* e);
    bool TrimOversizedFork(tagNTDIR* e);
    quint64 ResourceForkSize(GatherState* g, quint64 logical, quint32 firstBlock);
    void AppendGatheredFile(GatherState* g, const tagNTDIR& e, const QString& stored, const QString& name);
    void TypeEntry(tagNTDIR* node, const QString& name);
    quint64 NodeRunByte(const ExtentListNode* run, quint32 node) const;
    quint32 RunNodeCount(const ExtentListNode* run) const;

    // Entry update passes.
    void AttachLinkedFolders();
    void IndexFolderRecords();
    void CopyLinkedFolders();
    void IndexFileEntries(int kind);
    void ResolveFileHardLinks();
    QSet<quint32> InodeFolderIds() const;
    void CopyLinkedFiles();
    void IndexCopiedFolders();
    void MarkWantedFolders();
    void AppendCopyPair(quint32 source, quint32 target, quint32 root);
    void AppendFolderRecord(MyMacDirList* rec);
    bool TakeCopyId(quint32* id);

    // Folder trees.
    QTreeWidgetItem* MakeLostRoot(int kind);
    QTreeWidgetItem* AddFolderEntry(quint32 id, quint32 parentId, quint32 createDate, const QString& name);
    QTreeWidgetItem* AddSubstituteFolder(int kind, quint32 parentId);
    void AppendPlaceNode(quint32 id, QTreeWidgetItem* item);
    void PlaceFolder(quint32 id, QTreeWidgetItem* item);
    bool PlaceReachableFolders(int kind);
    bool PlaceRemainingFolders(int kind);
    bool IsFolderIncluded(const MyMacDirList& rec) const;


    quint32 m_dwSectorSize = 512;      // of the source being scanned
    // Target folder -> the link that holds its own contents, the same for every pass.
    QHash<quint32, quint32> m_FirstLinkByTarget;
    quint64 m_llNextCopyId = 0;
    quint32 m_dwCopyIdLimit = 0;
};
