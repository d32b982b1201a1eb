#pragma once
#include "recovery/engine/fs/hfs/HfsNodeProbe.h"
#include "recovery/engine/fs/hfs/HfsScanRecords.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class MacFileSys;
class ResultStore;

// The HFS B-tree leaf nodes that the deep scan of another file system (NTFS,
// FAT, exFAT) meets in its sectors: collected during its walk, then handed to
// the HFS scanner, which builds their folder trees into the same results and
// from then on owns them. Until the hand-over this object owns them.
class HfsForeignNodes
{
public:
    HfsForeignNodes() = default;
    ~HfsForeignNodes();
    HfsForeignNodes(const HfsForeignNodes&) = delete;
    HfsForeignNodes& operator=(const HfsForeignNodes&) = delete;

    // Before a walk: the source, its sector size, the volume's place on it,
    // the serial of the scan that walks it and that scan's stop flag (null:
    // never stops), which the journal pass, the vote and the hand-over's
    // tree building honour.
    bool Open(const QString& sourcePath, quint32 sectorSize, quint64 volumeStart, quint64 volumeSectors,
              quint64 scan = 0, std::atomic<quint8>* stop = nullptr);
    // Volume sector v holding `sector`: true when it ended a leaf node that is
    // now recorded. Sectors of an HFS Plus journal met before are left to the
    // journal pass.
    bool Probe(quint64 v, const quint8* sector);
    // After the walk, once: orders the extents leaves along the extents tree,
    // probes the journal for old copies of nodes and puts its extents leaves
    // last, so that the live leaves are searched first.
    void FinishWalk();
    bool HasCatalogNodes() const { return m_pRunHead != nullptr; }
    const CatalogNodeRun* CatalogRuns() const { return m_pRunHead; }
    const ExtentsNodeInfo* ExtentsNodes() const { return m_pExtentsHead; }
    // Absolute first sector of the extents header node met by the walk; 0 = none.
    quint64 ExtentsHeaderSector() const { return m_llExtentsHeaderSector; }

    // The allocation block, in sectors, that the found file records fit best.
    quint32 VoteBlockSectors();
    // The volume header met whose catalog file holds the first catalog node
    // found and whose volume lies in the host volume; null when none does.
    const HfsVolumeHeaderSeen* HeaderOfFoundNodes() const;
    // Finishes the walk, takes the HFS volume's place and block size from its
    // header when one was met, else the host's place and the voted block; gives the nodes to `mac`, which adds their
    // folder trees to `store` under the host root of `kind` (2 FAT, 3 exFAT, 4 NTFS).
    void HandOver(MacFileSys& mac, ResultStore* store, int kind);
    // The same to the program's HFS scanner, when it has one and the walk met
    // a catalog node.
    void HandOverToHfsScanner(ResultStore* store, int kind);
    // Frees what was not handed over and forgets the source.
    void Clear();

    quint32 BlockSectors() const { return m_dwBlockSectors; }
    const std::array<quint32, 9>& Votes() const { return m_Votes; }

private:
    bool ReadNode(quint64 first, quint32 bytes, quint8* out) const;
    void JournalPass();
    HfsNodeProbe MakeProbe() const;
    bool Stopped() const { return m_pStop && m_pStop->load(); }

    QString m_strSource;
    int m_fd = -1;
    quint32 m_dwSectorSize = 512;
    quint64 m_llVolumeStart = 0;
    quint64 m_llVolumeSectors = 0;
    quint64 m_llScan = 0;
    std::atomic<quint8>* m_pStop = nullptr;
    std::unique_ptr<HfsNodeProbe> m_pProbe;
    CatalogNodeRun* m_pRunHead = nullptr;
    CatalogNodeRun* m_pRunTail = nullptr;
    ExtentsNodeInfo* m_pExtentsHead = nullptr;
    ExtentsNodeInfo* m_pExtentsTail = nullptr;
    ExtentsNodeInfo* m_pJournalExtentsHead = nullptr;
    ExtentsNodeInfo* m_pJournalExtentsTail = nullptr;
    quint64 m_llExtentsHeaderSector = 0;
    HfsJournalRegion m_journal;   // volume sectors
    HfsVolumeHeadersSeen m_Headers;
    bool m_bWalkFinished = false;
    // Index i counts the file records that fit blocks of 2^i sectors.
    std::array<quint32, 9> m_Votes{};
    quint32 m_dwBlockSectors = 8;
};
