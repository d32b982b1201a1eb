// The exFAT scanner: quick walk, deep scan and its scan-file records.
#pragma once
#include "recovery/engine/fs/FatFamilyScanner.h"
#include "recovery/engine/fs/carving/CarveResult.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QSet>
#include <QString>

#include <array>
#include <vector>

namespace ScanFile { struct Header; class Writer; class Reader; }
struct ForeignNodeSource;

// What an exFAT boot sector gives the scanner. Sectors are in the volume's own
// sector size (BytesPerSectorShift).
struct ExFatGeometry {
    quint64 qwVolumeLength = 0;
    quint32 dwFatOffset = 0;
    quint32 dwFatLength = 0;
    quint32 dwClusterHeapOffset = 0;
    quint32 dwClusterCount = 0;
    quint32 dwRootCluster = 0;
    quint32 dwSectorSize = 0;
    quint32 dwSectorsPerCluster = 0;
};

// The exFAT scanner. One object lives for the whole process; the home window
// makes it and GlobalApp deletes it at exit. After a scan it keeps its
// geometry and its FAT work file, which the savers read entries through.
class CexFAT : public FatFamilyScanner
{
    Q_OBJECT

public:
    CexFAT();
    ~CexFAT() override;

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
    // Where its deep scan probed for HFS nodes, as handed to the HFS scanner.
    ForeignNodeSource HfsNodeSource() const override;
    CarvedLocation CarvedFileLocation() const override;
    // A file of a FAT folder found on the volume from that folder's geometry;
    // else a run of consecutive clusters where the allocation is not chained
    // (found by signature, deleted, no FAT), or the chain.
    bool EntryByteRuns(const tagNTDIR& entry, bool deleted, ByteRuns* runs) override;
    // Without a FAT, a file whose entry does not say its clusters follow each
    // other is read as one run: a guess.
    QString OneRunGuess(const tagNTDIR& entry) const override;

    // Boot sector: false when the sector is no usable exFAT boot sector.
    static bool ParseBootSector(const unsigned char* sector, ExFatGeometry* geometry);
    void ApplyGeometry(const ExFatGeometry& geometry);
    quint32 GetClusterHeapOffset() const { return m_dwClusterHeapOffset; }

    // Entry data readers. Sectors are volume-relative in the volume's sector
    // size; lists are calloc'd u32 cluster numbers the caller frees.
    quint64 ClusterToSector(quint32 cluster) const;
    // `wholeVolume`: also clusters past the end of a cut source, so that a
    // file's plan shows what of it the source lacks.
    quint32* GetClusterChain(quint32 first, quint32* bytes, bool wholeVolume = false);
    quint64 LastCluster(bool wholeVolume) const;
    // The FAT copy's entry for a cluster; false without a FAT or past its end.
    bool FatEntry(quint32 cluster, quint32* value) const;
    quint32* GetClusterList(quint32 first, quint32* bytes, quint64 size, bool contiguous, bool wholeVolume = false);
    bool ReadSectors(quint64 sector, quint32 count, void* buffer, int fd);
    bool ReadCluster(quint32 cluster, quint16 offset, void* buffer, quint32 count, int fd);

    // Directory entries.
    static bool IsDirectoryCluster(const unsigned char* cluster, quint32 bytes);
    static bool StartsFatDirectory(const unsigned char* sector);

    quint32 ClusterBytes() const { return m_dwSectorsPerCluster * m_dwSectorSize; }
    // The NTFS records the deep walk collected (512-byte sectors of the volume).
    const std::vector<NtfsRecordInfo>& NtfsRecords() const { return m_NtfsRemnants.m_Records; }
    QString WorkFilePath(const char* name) const;

    // Geometry of the last scan.
    quint64 m_qwVolumeBytes = 0;    // what reads may reach: the boot sector's length within the range
    quint32 m_dwFatOffset = 0;
    quint32 m_dwFatLength = 0;
    quint32 m_dwClusterHeapOffset = 0;
    quint32 m_dwClusterCount = 0;     // the heap's clusters that the source holds
    quint32 m_dwVolumeClusters = 0;   // the heap's clusters as the boot sector gives them
    quint32 m_dwRootCluster = 0;
    quint32 m_dwSectorsPerCluster = 0;
    quint32 m_dwSourceSectorSize = 512;
    quint32 m_dwBitmapCluster = 0;
    quint32 m_dwMapBits = 0;
    quint8 m_nFsType = 0;
    // 0 FAT followed, 2 no usable FAT, 3 neither FAT nor geometry: where the
    // entries' data lies is not known (one sector a cluster from sector 0).
    quint8 m_nFatMode = 0;
    // Sectors per cluster of an NTFS volume this one was made over, voted from
    // its records; the savers read its entries with it.
    quint16 m_wNtfsClusterSectors = 1;

private:
    // One parsed directory entry set.
    struct EntrySet {
        tagNTDIR entry{};
        char16_t name[260] = {};
        quint8 secondaryFlags = 0;
        quint8 nameLength = 0;
        bool hasStream = false;
        quint64 dataLength = 0;
        quint32 end = 0;            // offset after the last entry taken
    };
    // A deleted folder met by the walk, walked after the live tree.
    struct QueuedFolder {
        quint32 firstCluster;
        int parentNode;
        quint32 setCluster;         // the cluster that holds its entry set
        quint32 setOffset;
    };
    // One folder of the "Raw Data" tree.
    struct CarvedTypeFolder {
        QString name;
        quint32 id;
        quint16 files;
    };
    // The clusters of a folder. When they are a guess (a deleted folder, or no
    // FAT to follow) the cluster after them is read too, only to finish entry
    // sets that run over; sets are taken only where they start in the first
    // `owned` clusters.
    struct FolderRun {
        std::vector<quint32> clusters;
        size_t owned = 0;
        bool pastSource = false;    // part of it lies past the end of the source
        bool restUnknown = false;   // it holds more clusters than are known
    };
    // A sector that starts a FAT directory ("." then ".."), left over from an
    // earlier file system.
    struct FoundFatDir {
        quint64 sector;             // volume-relative
        quint32 own;                // the "." entry's cluster
        quint32 parent;             // the ".." entry's cluster
        bool done;
    };
    // Which rules a folder walk follows.
    enum class WalkKind { Root, Sub, Found };

    // Scan phases.
    bool ReadBootSectors();
    void CutGeometryToSource();
    bool ReadGeometry();
    // Without a boot sector: the cluster size and heap start that what the
    // heap holds agrees on; false when nothing decides them.
    bool FindGeometryFromHeap();
    bool UpcaseLiesAt(quint64 sector, quint64 bytes, quint32 checksum);
    void ApplyFoundGeometry(int shift, quint64 heap, quint64 rootSector, quint64 fatSector);
    void RunFatPhases();
    void VerifyFat();
    bool LoadFatWorkFile(quint8 mode);
    // Phases here restart the progress bar.
    void SetPhase(const QString& text, qint32 kind);
    bool ReadVolumeBytes(quint64 offset, void* buffer, quint32 bytes, int fd);
    int OpenWorkFile(const char* name);
    void CloseWorkFiles();

    // Listing.
    void ListEntry(tagNTDIR* entry, const char16_t* name);
    void ListFolder(tagNTDIR* entry, char16_t* name) override { ListEntry(entry, name); }

    // Directory walks.
    bool ParseEntrySet(const unsigned char* buffer, quint32 length, quint32 at, EntrySet* set);
    FolderRun FolderClusters(quint32 first, quint64 dataLength, bool contiguous, bool deleted);
    void WalkDirectoryTree();
    void WalkFolder(const FolderRun& run, int node, bool underDeleted, WalkKind kind, int depth);
    // Where the FAT cannot say, the folder's next cluster is a found directory
    // cluster whose first slots finish the set its known bytes end inside, the
    // set checksum agreeing; appended to the run's owned clusters with its
    // bytes while one is found.
    void FollowSetTails(FolderRun* run, std::vector<unsigned char>* buffer);
    quint32 SetTailCluster(const unsigned char* known, quint32 bytes);
    void NoteSetTail(const unsigned char* cluster, quint32 bytes, quint32 number);
    void HandleFolder(EntrySet& set, int parentNode, quint32 setCluster, quint32 setOffset, bool underDeleted,
                      WalkKind kind, int depth);
    void HandleFile(EntrySet& set, int parentNode, WalkKind kind);
    // A size field larger than the heap: the file keeps what its clusters
    // can hold, the field is kept for the saver and its folder is partly read.
    void BoundSizeField(tagNTDIR* entry, int parentNode);
    // A live entry whose clusters the FAT links, and a FAT to follow.
    bool ChainFollowed(const tagNTDIR& entry) const
    {
        return m_nFatMode == 0 && (entry.bFlags & 0x02) && !(entry.bFlags & 0x01);
    }
    // Once the walk has listed every entry: such a file with no chain to
    // follow keeps what lies up to where the next known data begins.
    void BoundRunsByKnownStarts();
    void WalkDeletedFolders();

    // Deep scan.
    bool BuildClusterMap();
    quint32 FindBitmapCluster();
    void DeepClusterWalk();
    void AddLostFolders();
    bool FindFatDirectoryStart(const unsigned char* cluster, quint32 bytes, quint64 firstSector);
    void AddFatFolders();
    std::vector<unsigned char> FoundFatRoot(quint64 dataStart);
    bool CollectNtfsRecords(const unsigned char* cluster, quint32 bytes, quint32 held, quint64 firstSector);
    void AddNtfsFolders();
    bool OpenHfsProbe();
    bool ProbeHfsNodes(const unsigned char* cluster, quint32 bytes, quint64 firstSector);
    void WalkFatFolder(const unsigned char* bytes, quint32 length, quint32 parentId, quint64 origin, int depth);
    quint32 AddMadeUpFolder(quint32 id, quint32 parentId, quint64 location, const QString& name, quint8 code,
                            quint8 flags = 0);
    void AddCarvedEntry(const CarveResult& found, quint32 cluster);

    // The cluster after the heap's last.
    quint32 HeapEndCluster() const;

    int m_nFatFile = -1;            // the "exFat" work file: a copy of the FAT
    int m_nClusterMapFile = -1;     // the "ClusterMap" work file: a byte per cluster

    // Walk state, linear in the number of folders.
    std::vector<QueuedFolder> m_Queue;
    QSet<quint32> m_Visited;
    QSet<quint32> m_Queued;
    std::vector<quint32> m_FoundDirClusters;   // directory clusters the deep walk met
    // Those of them that begin inside an entry set: the secondary slots they
    // begin with and those slots' bytes. A match takes one out (cluster 0).
    struct SetTail {
        quint32 cluster;
        quint8 leading;
        std::array<unsigned char, 18 * 32> head;
    };
    std::vector<SetTail> m_SetTails;
    std::vector<FoundFatDir> m_FoundFatDirs;   // FAT directory starts the deep walk met
    QSet<quint32> m_FatClustersWalked;         // loop guard of the FAT folder walks
    quint8 m_nFoundFatClusterSectors = 0;      // estimated cluster size of that FAT
    bool m_bFoundFatPlaced = false;            // the folder walked lies where that size and its peers say
    std::vector<bool> m_Covered;               // clusters of the folders a deep walk has read

    // "Raw Data" tree of the running deep scan; made-up ids count down.
    qint32 m_nNextRawDataId = 0;
    qint32 m_nNextCarvedId = 0;
    quint8 m_bRawDataMade = 0;
    quint32 m_dwRawDataId = 0;
    std::vector<CarvedTypeFolder> m_CarvedTypeFolders;
};
