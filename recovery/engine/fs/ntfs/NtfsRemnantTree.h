#pragma once
#include "recovery/engine/fs/NtfsRecordInfo.h"
#include "recovery/engine/fs/ntfs/NtfsRecords.h"

#include <QCoreApplication>
#include <QHash>
#include <QMultiHash>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <vector>

class NTFileSys;
struct tagNTDIR;

// NTFS FILE records left on a volume that was made over an NTFS one (FAT,
// exFAT): collected sector by sector during the deep walk, then listed under
// "NTFS Folder(s)" with the folder tree their parent references still give.
class NtfsRemnantTree
{
    Q_DECLARE_TR_FUNCTIONS(NtfsRemnantTree)

public:
    // What the scanner of the volume provides.
    struct Host {
        // Reads the 1,024-byte record at a volume-relative sector.
        std::function<bool(quint64 sector, unsigned char* record)> readRecord;
        // Counts the entry and adds it to the results (parent id set).
        std::function<void(tagNTDIR* entry, char16_t* name)> listEntry;
        // The scanner's next entry id, counted up.
        std::function<quint32()> takeId;
        quint64 volumeBytes = 0;
        quint32 sectorSize = 512;
        // Where the NTFS record readers find the volume on the source.
        QString sourcePath;
        quint64 startSector = 0;
        quint64 endSector = 0;
        bool image = false;
        // The scan's stop flag; null never stops.
        const std::atomic<quint8>* stop = nullptr;

        bool Stopped() const { return stop && stop->load(); }
    };

    // One sector the walk met: true when it holds a FILE record that names a
    // parent; the record takes the next sector as well.
    bool Collect(quint64 sector, const unsigned char* p, quint32 held);
    // The old volume's sectors per cluster, voted from the file records whose
    // allocated size is their clusters times a power of two sectors; 1 without votes.
    quint16 VoteClusterSize(const Host& host);
    // Lists every collected record: the old root's folders with all below
    // them, the other folders under their parents (or stand-ins), then the
    // files no folder took.
    void AddFolders(const Host& host);
    void Clear();
    // After the trees are built the records stay (scan files store them); the
    // rest goes.
    void ClearFolders();

    std::vector<NtfsRecordInfo> m_Records;
    std::vector<FoundFolderNode> m_Dirs;   // folder records, one per record number

private:
    void EnsureNtfsFolder(const Host& host);
    quint32 ParentId(quint32 parentRecord, const Host& host);
    bool AddRecordEntry(NTFileSys& ntfs, const Host& host, quint64 sector, quint32 parentId, quint32* id);
    void AddChildren(NTFileSys& ntfs, const Host& host, quint32 record, quint32 id,
                     const QMultiHash<quint32, size_t>& files, const QMultiHash<quint32, size_t>& dirs);

    QHash<quint32, size_t> m_DirIndex;
    QHash<quint32, quint32> m_FolderIds;   // record number -> listed folder id
    quint32 m_dwNtfsFolderId = 0;
};
