#pragma once
#include "common/FileSystemCodes.h"
#include "recovery/engine/fs/FileSysScanner.h"
#include "recovery/engine/fs/HfsForeignNodes.h"
#include "recovery/engine/fs/ntfs/NtfsRemnantTree.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QString>

#include <functional>
#include <vector>

struct CarveSource;

// What the cluster-based scanners (FAT, exFAT, and APFS read as one-sector
// clusters) share: the source they read, a scan's phase and counts, the
// folder tree a filtered walk lists lazily, the cluster lists the savers read
// entries through, and the windows of a deep walk over clusters.
class FatFamilyScanner : public FileSysScanner
{
    Q_OBJECT

public:
    using FileSysScanner::FileSysScanner;

    // Each kind frees its own lists, work files and FAT.
    virtual void Cleanup() = 0;
    void FreeScanData() override { Cleanup(); }
    // A FAT-tree entry without a parent hangs under the root.
    static bool PlaceEntry(tagNTDIR* record);

    quint32 SectorSize() const { return m_dwSectorSize; }
    // Where its deep scan probed for HFS nodes, as handed to the HFS scanner:
    // the volume in its own sectors.
    ForeignNodeSource HfsNodeSource() const override;
    QString RunsShortReason() const override { return m_strRunsShort; }

    // The range the last scan was given, in source sectors (Orig: as given,
    // before a boot sector narrowed it), and what both kinds of volume count.
    quint64 m_qwStartSector = 0;
    quint64 m_qwEndSector = 0;
    quint64 m_qwOrigStart = 0;
    quint64 m_qwOrigEnd = 0;
    quint64 m_qwTotalSectors = 0;
    quint32 m_dwSectorSize = 512;
    quint32 m_dwNextId = 2;
    quint8 m_bImageSource = 0;
    quint8 m_bAbsoluteSectors = 0;
    quint8 m_bDeepScan = 0;
    quint8 m_bDeletedFolderPass = 0;
    // What the deep walk met of file systems this volume was made over: NTFS
    // records, and HFS B-tree leaf nodes until the hand-over.
    NtfsRemnantTree m_NtfsRemnants;
    HfsForeignNodes m_HfsNodes;

protected:
    // A folder met by a walk. In a filtered walk it is listed only once a
    // wanted file below it is.
    struct FolderNode {
        StoredNTDIR entry;
        QString name;
        int parent;        // index in m_Folders, -1 for the root
        bool listed;
    };
    static constexpr int kRootNode = -1;

    // Reset's shared step: the found counts, the range, the next id and the progress.
    void ResetScanCounts();
    // Initialize's first step: the source and range of the scan.
    void TakeSource(const ScanRequest& request);
    void OpenSource();
    void CloseSource();

    // Counts an entry about to be listed; the first one makes the tree's root
    // and starts the progress.
    void CountListedEntry(const tagNTDIR& entry, AddEntryMode mode);
    // Lists an entry in the FAT tree with the given code, the progress a step
    // on when advance is set.
    void ListEntry(tagNTDIR* entry, char16_t* name, bool advance, const QString& text,
                   quint8 fileSystem = kEntryFat);
    // Whether a file passes the kinds the user chose; in the root only wanted
    // kinds are listed when a kind is chosen at all.
    bool PassesKinds(const char16_t* name, bool root) const;
    int AddFolderNode(const tagNTDIR& entry, const char16_t* name, int parent);
    // A folder (or the root) part of whose listing could not be read: counted
    // once for the scan and marked in the results.
    void NoteFolderPartlyRead(int node);
    // Reads a folder's sectors through `read`; when that fails, again one
    // sector at a time, each unreadable one left as zeros whose 32-byte slots
    // begin with `freeSlot`, so only its own entries are lost. False when a
    // sector could not be read.
    bool ReadFolderSectors(quint64 sector, quint32 count, unsigned char* buffer, unsigned char freeSlot,
                           const std::function<bool(quint64, quint32, unsigned char*)>& read) const;
    // Lists the folder and every folder above it not listed yet, outermost first.
    void FlushPendingFolders(int node);
    virtual void ListFolder(tagNTDIR* entry, char16_t* name) = 0;
    // Votes the HFS block size and hands the HFS leaf nodes the walk met to the
    // HFS scanner, which hangs their trees under this volume's root (kind 2
    // FAT, 3 exFAT).
    void ProcessFoundHfsNodes(int kind);

    // A cluster list as the savers take it: calloc'd u32 cluster numbers the
    // caller frees, null (and *bytes 0) when empty.
    static quint32* CopyClusterList(const std::vector<quint32>& list, quint32* bytes);
    // The chain from `first` while clusters stay in [2, end): it ends where
    // next() fails or at the first repeated cluster (a bit per cluster, so
    // linear).
    std::vector<quint32> FollowChain(quint32 first, quint64 end, const std::function<bool(quint32, quint32*)>& next);
    // Consecutive clusters from `first` that cover `size`, never past `last`.
    std::vector<quint32> ConsecutiveClusters(quint32 first, quint64 size, quint64 clusterBytes, quint64 last,
                                             bool honourStop) const;
    // The clusters of a cluster list (freed here) as stretches covering at
    // most size, each whole cluster inside the volume; byteOf gives where a
    // cluster starts on the source.
    static void AddClusterRuns(ByteRuns* runs, quint32* list, quint32 listBytes, quint64 clusterBytes, quint64 size,
                               quint64 end, const std::function<quint64(quint32)>& byteOf);
    // The entry's first cluster: a carved file's from its byte location (0, no
    // cluster, where that is no cluster's start), else the location's low half.
    quint32 EntryFirstCluster(const StoredNTDIR& entry) const;
    // The first cluster after `cluster` where data of a live entry listed
    // with `code` (or `root`, a root folder's cluster) begins; `end` when none
    // does before it. Made once per scan serial.
    quint32 NextListedStart(quint32 cluster, quint8 code, quint32 root, quint32 end);
    // A run read from a size field, `wanted` bytes from `first`: as many as
    // lie before the next listed entry's data, the reason kept when it is cut.
    quint64 RunUpToNextListed(quint32 first, quint64 wanted, quint64 clusterBytes, quint8 code, quint32 root,
                              quint32 end);
    // Keeps the reason when the runs cover less than size (the chain ended sooner).
    void NoteRunsShort(const ByteRuns& runs, quint64 size);

    // The deep walk reads the volume a window of clusters at a time (a
    // cluster at a time on a small volume, without spare sectors).
    static constexpr quint64 kSmallVolumeSectors = 3000;
    CarveSource DeepCarveSource(quint32 sectorsPerCluster) const;
    // The progress of a walk over `end` clusters, a step per window.
    void StartWindowProgress(quint64 end, quint32 perWindow);
    // Before each window: the status, and the cluster reached every 50 windows.
    void ReportWindow(quint64 w, quint64 end, quint32* message);

    QString m_strSourcePath;
    int m_fd = -1;
    quint32 m_dwProgressPos = 0;
    // Every folder met by the walks; linear in the number of folders.
    std::vector<FolderNode> m_Folders;
    // The root's listing was read only in part; marked on the tree's root once it exists.
    bool m_bRootPartlyRead = false;
    // Clusters of the chain being built, one bit each; cleared after each chain.
    std::vector<quint8> m_ChainSeen;
    // Why the last EntryByteRuns stopped short; NextListedStart's sorted
    // starts and the scan they were made for.
    QString m_strRunsShort;
    std::vector<quint32> m_ListedStarts;
    quint64 m_llListedStartsSerial = 0;
};
