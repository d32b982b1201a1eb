#pragma once
#include "recovery/fs/FileSysScanner.h"
#include "recovery/results/tagNTDIR.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

class ResultStore;
class ScanResultsLink;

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

// The FAT12, FAT16 and FAT32 scanner. One object lives for the whole
// process; the home window makes it and GlobalApp deletes it at exit. After a
// scan it keeps its geometry and FAT, which the savers read entries through.
class CDosPartition : public FileSysScanner
{
    Q_OBJECT

public:
    CDosPartition();
    ~CDosPartition() override;

    void Initialize(quint64 startSector, quint64 endSector, const QString& path, bool image) override;
    void Cleanup() override;
    void Reset() override;
    void StartScan() override;
    void DeepScan() override;

    // Where finds and the switch notice go; the results window sets both
    // before a scan. Without a store the scanner keeps one of its own.
    void SetResultStore(ResultStore* store) { m_pResultStore = store; }
    ResultStore* ResultStoreSet() const { return m_pResultStore; }
    void SetResultsLink(ScanResultsLink* link) { m_pResultsLink = link; }

    // Boot sector and FAT copies.
    static bool ParseBootSector(const unsigned char* sector, BootInfo* info);
    void ApplyBootInfo(const BootInfo& info);
    bool IsBootPlausible();
    int CheckFatMediaBytes();
    void LoadFats();
    bool CompareFatCopies(quint32* firstDiff, QByteArray* first, QByteArray* second);
    quint32 VerifyFatCopy(quint32 firstDiff, int copy);
    bool LoadFatCopy(int copy);

    // Geometry recovery from found directory clusters (m_Candidates).
    bool SearchDirectoryClusters();
    quint8 EstimateSectorsPerCluster();
    static void AddCandidateCount(std::vector<CandidateCount>& counts, quint32 value, quint32 extra);
    static void SortCandidateCounts(std::vector<CandidateCount>& counts);
    bool RecoverGeometry();
    bool RecoverGeometryAndLoad();
    std::vector<DirectoryCandidate> m_Candidates;

    // Entry data readers: lists are calloc'd u32 cluster numbers the caller frees.
    quint64 ClusterToSector(quint64 cluster) const;
    quint64 GetDataAreaSectors() const;
    quint64 DataClusters() const;
    quint32* GetClusterChain(quint32 start, quint32* bytes);
    quint32* GetClusterList(quint32 start, quint32* bytes, quint64 size, bool contiguous);
    bool ReadSectors(quint64 sector, quint32 count, void* buffer, int fd);
    bool ReadCluster(quint64 cluster, quint16 offset, void* buffer, quint16 count, int fd);
    int CheckShortEntry(const unsigned char* entry, quint32 highest);
    int CheckShortEntryEx(const unsigned char* entry, quint32 highest, quint32* found);
    bool IsDirectoryCluster(quint32 cluster);

    // Directory entries.
    bool ParseDirEntry(const unsigned char* buffer, quint32 length, quint32 offset, tagNTDIR* entry,
                       quint32 prevCluster, char16_t* name, quint32 dirCluster, bool strict);
    static quint32 NameLength(const char16_t* name);
    static bool IsWantedExtension(const char16_t* name);
    // Name pieces of one 32-byte slot, for readers of directory clusters found
    // outside a FAT volume: the 8.3 name, and the 13 units of a long-name slot.
    static QString ShortEntryName(const unsigned char* slot);
    static void LongSlotUnits(const unsigned char* slot, std::vector<char16_t>* units);

    quint32 SectorSize() const { return m_dwSectorSize; }
    quint32 ClusterBytes() const { return m_nSectorsPerCluster * m_dwSectorSize; }

    // Geometry and FAT of the last scan.
    quint8 m_nSectorsPerCluster = 0;
    quint8 m_nFatType = 0;
    quint8 m_nFatCount = 2;
    quint8 m_nFatSource = 0;      // 0 first copy, 1 second, 2 none
    quint8 m_bImageSource = 0;
    quint8 m_bAbsoluteSectors = 0;
    quint8 m_bDeepScan = 0;
    quint8 m_bDeletedFolderPass = 0;
    quint32 m_dwSectorSize = 512;
    quint32 m_dwFatEntries = 0;
    quint32 m_dwNextId = 2;
    quint32 m_dwSectorsPerFat = 0;
    quint32 m_dwRootCluster = 0;
    quint32 m_dwRootDirSectors = 0;
    qint32 m_dwReservedSectors = 0;
    quint64 m_qwStartSector = 0;
    quint64 m_qwEndSector = 0;
    quint64 m_qwTotalSectors = 0;
    quint64 m_qwOrigStart = 0;
    quint64 m_qwOrigEnd = 0;
    QByteArray m_Fat;             // one FAT copy in memory

private:
    // A folder met by the walk. In a filtered walk it is listed only once a
    // wanted file below it is.
    struct FolderNode {
        StoredNTDIR entry;
        QString name;
        int parent;        // index in m_Folders, -1 for the root
        bool listed;
    };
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
    bool GeometryFromDrive();
    bool AcceptBootSector(quint64 sector);
    void SetFatEntries();
    void SwitchToDeepScan();
    void SetPhase(const QString& text, qint32 kind);
    void OpenSource();
    void CloseSource();
    quint64 FatStart(int copy) const;
    bool StartsFatCopy(quint64 sector);
    bool FatNext(quint32 cluster, quint32* next) const;
    quint32 FatBytes() const;
    quint32 EntriesInFat() const;

    // Listing.
    ResultStore* Store();
    void ListEntry(tagNTDIR* entry, char16_t* name, bool advance, const QString& text);
    bool PassesKinds(const char16_t* name, bool root) const;
    void FlushPendingFolders(int node);

    // Tree walk.
    void WalkDirectoryTree();
    void WalkFixedRoot();
    void WalkRootChain(quint32 rootCluster);
    void WalkDeletedFolders();
    void RunWalkJobs();
    void WalkFolder(const WalkJob& job);
    bool ParseDirBuffer(const unsigned char* buffer, quint32 length, int node, bool deleted, quint32 prevCluster,
                        quint32 dirCluster);
    void ScanDeletedFolderCluster(int node, quint32 cluster);
    void HandleFolder(tagNTDIR* entry, const char16_t* name, int parentNode, quint32 slotOffset,
                      quint32 dirCluster, quint32 prevCluster);
    void HandleFile(tagNTDIR* entry, char16_t* name, int parentNode, bool root, const QString& text);
    int AddFolderNode(const tagNTDIR& entry, const char16_t* name, int parent);
    void QueueDeletedFolder(const tagNTDIR& entry, int parentNode, quint32 slotOffset, quint32 dirCluster,
                            quint32 prevCluster);

    // Directory entries.
    bool LongName(const unsigned char* buffer, quint32 offset, quint32 prevCluster, bool deleted, char16_t* name,
                  bool* tooLong);
    bool SearchStartCluster(tagNTDIR* entry, const unsigned char* slot, const char16_t* name, bool longName,
                            quint32 dirCluster, bool strict);
    bool FirstSectorPasses(quint32 cluster, int row, bool folder);

    ResultStore* m_pResultStore = nullptr;
    std::unique_ptr<ResultStore> m_pOwnStore;
    ScanResultsLink* m_pResultsLink = nullptr;
    QString m_strSourcePath;
    int m_fd = -1;
    quint32 m_dwProgressPos = 0;

    // Walk state: every folder met, the folders still to walk, the visited and
    // queued first clusters. All linear in the number of folders.
    std::vector<FolderNode> m_Folders;
    std::vector<WalkJob> m_Jobs;
    std::vector<QueuedFolder> m_Queue;
    QSet<quint64> m_Visited;
    QSet<quint64> m_Queued;
    // Clusters of the chain being built, one bit each; cleared after each chain.
    std::vector<quint8> m_ChainSeen;
};
