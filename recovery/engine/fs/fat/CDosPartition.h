// The FAT scanner: boot sectors, directory walk, lost folders, deep scan and its scan-file records.
#pragma once
#include "recovery/engine/fs/ClusterCarving.h"
#include "recovery/engine/fs/FatFamilyScanner.h"
#include "recovery/engine/fs/carving/CarveResult.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QByteArray>
#include <QHash>
#include <QMultiHash>
#include <QSet>
#include <QString>

#include <vector>

struct CarveRange;
struct CarveSource;
class RawFileSys;
namespace ScanFile { struct Header; class Writer; class Reader; }
class NTFileSys;
class SignatureTable;

// What a FAT boot sector says, as the parser fills it. The lost-volume search
// reads it too.
#pragma pack(push, 1)
struct BootInfo {
    quint8 bFatType;            // 0 FAT12, 1 FAT16, 2 FAT32
    quint8 bSectorsPerCluster;
    qint32 dwReservedSectors;
    quint16 wRootDirSectors;
    qint32 dwSectorsPerFat;
    quint32 dwRootCluster;
    quint8 bMedia;
    quint32 dwEndOfChain;
};
#pragma pack(pop)
static_assert(sizeof(BootInfo) == 21, "BootInfo size");

// A cluster that starts with "." and "..", found by the directory-cluster
// search (or by the lost-volume search). Sectors are volume-relative.
#pragma pack(push, 1)
struct DirectoryCandidate {
    quint32 dwSector;
    quint32 dwCluster;          // what its "." entry names
    quint8 bVote;               // its cluster-size vote, 0 when it took part in none
    quint8 reserved[13];
};
#pragma pack(pop)
static_assert(sizeof(DirectoryCandidate) == 22, "DirectoryCandidate size");

// One data-area start voted for, with the cluster size that goes with it.
struct CandidateCount {
    quint32 dwValue;            // sector of cluster 2, volume-relative
    quint32 dwCount;
    quint32 dwExtra;            // sectors per cluster
};

// A directory found by its "." and ".." entries whose parent was not in the
// tree when it was found. The exFAT deep scan keeps FAT folders it meets the
// same way.
struct FoundFolder {
    quint64 firstCluster;
    quint64 parentCluster;      // from its ".." entry
    bool done;                  // listed, or reached by a walk
};

// The FAT12, FAT16 and FAT32 scanner. One object lives for the whole
// process; the home window makes it and GlobalApp deletes it at exit. After a
// scan it keeps its geometry and FAT, which the savers read entries through.
class CDosPartition : public FatFamilyScanner
{
    Q_OBJECT

public:
    CDosPartition();
    ~CDosPartition() override;

    void Initialize(const ScanRequest& request) override;
    void Cleanup() override;
    void Reset() override;
    void StartScan() override;
    void DeepScan() override;

    // Scan files: the header fields and sections of a saved scan, and the
    // state a loaded one restores (ReadScanFileTables false: the file does not
    // hold what its header announces).
    bool FillScanFileHeader(ScanFile::Header* header) const override;
    void WriteScanFileTables(ScanFile::Writer& out) const override;
    void RestoreFromScanFile(const ScanFile::Header& header) override;
    bool ReadScanFileTables(ScanFile::Reader& in, const ScanFile::Header& header) override;
    CarvedLocation CarvedFileLocation() const override;
    // A run of consecutive clusters where the allocation is not known (found
    // by signature, deleted, no FAT), else the chain.
    bool EntryByteRuns(const tagNTDIR& entry, bool deleted, ByteRuns* runs) override;

    // Boot sector and FAT copies.
    // The first bytes of a FAT copy: the media byte and the end marker.
    static bool HasMediaSignature(const unsigned char* sector);
    static bool ParseBootSector(const unsigned char* sector, BootInfo* info);
    void ApplyBootInfo(const BootInfo& info);
    // `named`: the sector names its file system (NamesFatFileSystem), and
    // is believed without a FAT copy that starts as one.
    bool IsBootPlausible(bool named = false);
    static bool NamesFatFileSystem(const unsigned char* sector);
    int CheckFatMediaBytes();
    void LoadFats();
    bool CompareFatCopies(quint32* firstDiff, QByteArray* first, QByteArray* second);
    quint32 VerifyFatCopy(quint32 firstDiff, int copy);
    bool LoadFatCopy(int copy);

    // Geometry recovery from found directory clusters (m_Candidates).
    // `kept`: takes the directories found, which are otherwise freed.
    bool SearchDirectoryClusters(std::vector<DirectoryCandidate>* kept = nullptr);
    // The geometry search alone, over the volume of the request given to
    // Initialize: true when found directories or the FAT copies place a FAT
    // layout whose first copy is where it says; `geometry` and `fatType` (0
    // FAT12, 1 FAT16, 2 FAT32) then hold it. Loads no FAT and lists nothing.
    bool FindGeometry(FatGeometry* geometry, quint8* fatType);
    void CollectDirectoryCandidates(bool quarterOnly = false);
    quint8 EstimateSectorsPerCluster();
    static void AddCandidateCount(std::vector<CandidateCount>& counts, quint32 value, quint32 extra);
    static void SortCandidateCounts(std::vector<CandidateCount>& counts);
    bool RecoverGeometry();
    bool GeometryFromFatCopies();
    quint8 ClusterSizeFromRootChains(quint64 rootStart, quint32 rootSectors);
    quint32 RootRegionFromSlots(quint64 rootStart, const std::vector<quint32>& sizes);
    bool RecoverGeometryAndLoad();
    std::vector<DirectoryCandidate> m_Candidates;

    // Entry data readers: lists are calloc'd u32 cluster numbers the caller frees.
    quint64 ClusterToSector(quint64 cluster) const;
    quint64 GetDataAreaSectors() const;
    quint64 DataClusters() const;
    // The volume's sectors as its range or its accepted boot sector gives
    // them, also where the source holds fewer (m_qwTotalSectors: what reads
    // may reach).
    quint64 VolumeSectors() const;
    // One past the last cluster whose data the source holds whole.
    quint64 HeldClusterEnd() const;
    quint32* GetClusterChain(quint32 start, quint32* bytes);
    quint32* GetClusterList(quint32 start, quint32* bytes, quint64 size, bool contiguous);
    bool ReadSectors(quint64 sector, quint32 count, void* buffer, int fd);
    bool ReadCluster(quint64 cluster, quint16 offset, void* buffer, quint16 count, int fd);
    int CheckShortEntry(const unsigned char* entry, quint32 highest);
    // `sizeTested`: a size field larger than the data area fails the slot; a
    // walk of a folder the volume links to lists such a file all the same.
    int CheckShortEntryEx(const unsigned char* entry, quint32 highest, quint32* found, bool sizeTested = true);
    // The highest first cluster a root walk lets through: any for a live slot,
    // which ParseDirEntry lists however far its cluster lies.
    static quint32 SlotBound(const unsigned char* slot, quint32 bound) { return slot[0] == 0xE5 ? bound : ~0u; }
    bool IsDirectoryCluster(quint32 cluster);

    // Deep scan: geometry, cluster map and the phases over the whole volume.
    void PrepareClusterMap();
    void StartDeepPhases();
    void RunDeepPhases();
    void DeepClusterWalk();
    void AddLostFolders();
    void WalkDeletedAndLostFolders();
    void BuildRawDataTree();
    void AddNtfsFolders();
    // A volume the lost-volume search found with its boot data: its directory
    // clusters, recorded by the search. When set, the deep scan reads only
    // these (DeepScanKnownFolders) in place of the cluster walk.
    void DeepScanKnownFolders(const std::vector<quint32>& clusters);
    void RecoverBrokenEntries();
    void ListFixedRootEntries();
    void ListOrphanChains();
    void ListOrphanChain(quint32 first, bool deleted);
    void FindBrokenEntries();
    void AddClusterToRanges(quint64 cluster, std::vector<CarveRange>* ranges) const;
    // Offers free clusters to the signature dispatch in a deep scan.
    void CarveFreeClusters(const std::vector<CarveRange>& ranges);
    // mode 1 names the folder "Broken", 0 "Root"; bytes holds the cluster
    // (null: it could not be read). True when it was listed.
    bool ListBrokenCluster(quint32 cluster, quint32 bound, int mode, bool deleted, const unsigned char* bytes);
    void MarkClusterUsed(quint64 cluster);
    void MarkEntryClusters(quint64 first, const tagNTDIR* entry, bool firstOnly);
    bool FatValue(quint64 cluster, quint32* value) const;
    bool IsFolderVisited(quint64 cluster) const { return m_Visited.contains(cluster); }
    bool IsFolderQueued(quint64 cluster) const { return m_Queued.contains(cluster); }
    // Lists a folder made by the scan (no directory entry names it) with any
    // folder above it not listed yet; returns its folder node. parentNode -1
    // is the root.
    int AddMadeFolder(const QString& name, quint64 location, quint32 id, int parentNode, bool deleted);
    std::vector<FoundFolder> m_FoundFolders;
    ClusterCarving m_Carving;
    std::vector<quint8> m_ClusterMap;   // 0 free, 1 used in the FAT, 2 claimed by a find
    std::vector<quint32> m_KnownFolderClusters;
    // The NTFS volume's sectors per cluster, voted from its records; the savers read with it.
    quint16 m_wNtfsSectorsPerCluster = 1;

    // Directory entries.
    bool ParseDirEntry(const unsigned char* buffer, quint32 length, quint32 offset, tagNTDIR* entry,
                       quint32 prevCluster, char16_t* name, quint32 dirCluster, bool strict);
    void BoundSizeField(tagNTDIR* entry);
    static quint32 NameLength(const char16_t* name);

    quint32 ClusterBytes() const { return m_nSectorsPerCluster * m_dwSectorSize; }

    // Geometry and FAT of the last scan.
    quint8 m_nSectorsPerCluster = 0;
    quint8 m_nFatType = 0;
    quint8 m_nFatCount = 2;
    quint8 m_nFatSource = 0;      // 0 first copy, 1 second, 2 none
    quint8 m_bMarking = 0;        // walks mark the clusters they list and strike found folders
    quint8 m_bClusterMode = 0;    // user types are measured in free clusters
    quint32 m_dwFatEntries = 0;
    quint32 m_dwSectorsPerFat = 0;
    quint32 m_dwRootCluster = 0;
    quint32 m_dwRootDirSectors = 0;
    qint32 m_dwReservedSectors = 0;
    quint64 m_qwBootSectors = 0;  // the size the accepted boot sector gives, 0 when none gives one
    QByteArray m_Fat;             // one FAT copy in memory

private:
    struct WalkJob {
        int node;
        quint32 firstCluster;
        bool deleted;
        bool scanDeleted;  // a deleted folder whose first cluster lacks "." and ".."
    };
    // A deleted folder met by a walk, walked after the live tree.
    struct QueuedFolder {
        quint64 firstCluster;
        int parentNode;
        quint32 parentId;
        quint32 slotOffset;
        quint32 dirCluster;  // 0: the fixed root region
        quint32 prevCluster;
    };

    // Scan phases.
    bool GeometryFromRequest();
    bool AcceptBootSector(quint64 sector);
    void SetFatEntries();
    quint64 FatStart(int copy) const;
    bool StartsFatCopy(quint64 sector);
    bool FatNext(quint32 cluster, quint32* next) const;
    quint32 FatBytes() const;
    quint32 EntriesInFat() const;

    // Listing.
    void ListFolder(tagNTDIR* entry, char16_t* name) override;

    // Tree walk.
    // Forgets the folders, jobs and visits of the last walk.
    void ClearWalkState();
    void WalkDirectoryTree();
    void WalkExistingTree();
    void WalkRootDirectory();
    // Every sector a cluster of its own, numbered from 2, and no FAT.
    void UseSectorClusters();
    void RunWithoutGeometry();
    bool ReadDeepWindow(quint64 first, quint32 clusters, std::vector<unsigned char>& buffer,
                        std::vector<bool>& readable);
    void ExamineDirectoryStart(quint64 c, const unsigned char* d, bool* endWindow, const QString& rootChildName);
    quint64 CarveCluster(quint64 c, CarveResult&& found, const SignatureTable& table);
    void WalkNewFolder(int node, quint64 cluster, bool deleted);
    int NodeOfVisited(quint64 cluster) const;
    void RemoveFoundFolder(quint64 cluster);
    bool CollectNtfsRecords(quint64 cluster, const unsigned char* d, quint32 held);
    bool ProbeHfsNodes(quint64 cluster, const unsigned char* d, quint32 held);
    bool ReadNtfsRecord(quint64 sector, unsigned char* record);
    void WalkFixedRoot();
    void WalkRootChain(quint32 rootCluster);
    // Reads a directory's sectors; one that cannot be read is left as free
    // slots, so the entries around it are still listed. False when a sector was lost.
    bool ReadDirSectors(quint64 sector, quint32 count, unsigned char* buffer);
    void WalkDeletedFolders();
    void RunWalkJobs();
    void WalkFolder(const WalkJob& job);
    bool ParseDirBuffer(const unsigned char* buffer, quint32 length, int node, bool deleted, quint32 prevCluster,
                        quint32 dirCluster);
    void ScanDeletedFolderCluster(int node, quint32 cluster);
    void HandleFolder(tagNTDIR* entry, const char16_t* name, int parentNode, quint32 slotOffset,
                      quint32 dirCluster, quint32 prevCluster);
    void HandleFile(tagNTDIR* entry, char16_t* name, int parentNode, bool root, const QString& text);
    void QueueDeletedFolder(const tagNTDIR& entry, int parentNode, quint32 slotOffset, quint32 dirCluster,
                            quint32 prevCluster);

    // Directory entries.
    bool LongName(const unsigned char* buffer, quint32 offset, quint32 prevCluster, bool deleted, char16_t* name,
                  bool* tooLong);
    bool SearchStartCluster(tagNTDIR* entry, const unsigned char* slot, const char16_t* name, bool longName,
                            quint32 dirCluster, bool strict);
    bool FirstSectorPasses(quint32 cluster, int row, bool folder);

    // Walk state: the folders still to walk, the visited and queued first
    // clusters. All linear in the number of folders.
    std::vector<WalkJob> m_Jobs;
    std::vector<QueuedFolder> m_Queue;
    QHash<quint64, int> m_Visited;      // first cluster -> folder node (-1: none)
    QHash<quint64, size_t> m_FoundIndex; // first cluster -> waiting found folder
    std::vector<quint64> m_Released;     // found folders struck since last asked
    // NTFS record numbers are kept apart from FAT clusters: a record number
    // equal to a folder's cluster must not find that folder.
    QSet<quint64> m_Queued;
};
