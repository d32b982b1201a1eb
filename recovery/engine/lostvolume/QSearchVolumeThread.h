// The lost-volume search: the thread that finds FAT, HFS and NTFS volumes and its scan file.
#pragma once
#include "common/HfsHeaders.h"

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <memory>
#include <unordered_set>
#include <vector>

struct Drive;
class CDosPartition;
class NTFileSys;

// Searches a disk or disk image sector by sector for the boot sectors and
// headers of volumes no partition table lists, and appends a found-volume
// record to the drive list for each one it accepts. The source is the record
// the start is given, else the one GlobalApp::m_pCurrentDrive points to.
class QSearchVolumeThread : public QThread
{
    Q_OBJECT

public:
    explicit QSearchVolumeThread(QObject* parent = nullptr);
    ~QSearchVolumeThread() override;

    // Starts a search of the first `sectors` 512-byte sectors of `source`, or
    // of the current drive when none is given.
    void StartThread(quint64 sectors, const Drive* source = nullptr);

    // The sectors whose first bytes mark a FAT: F8 FF FF or F0 FF FF.
    static bool IsFatMark(const unsigned char* sector);
    // Whether two raw HFS Plus volume headers describe the same volume.
    static bool IsSameVolumeHeader(const unsigned char* first, const unsigned char* second);
    // Plausibility of a raw master directory block sector for a range of sectors.
    static bool IsValidMdb(const unsigned char* sector, quint64 range);
    // Plausibility of the fields of a raw HFS Plus volume header.
    static bool IsPlausibleVolumeHeader(const unsigned char* sector);
    // The allocated (or logical) size of a FILE record's data attribute, 0 when
    // it has none among its first 19 attributes. Works on its own copy.
    static quint64 GetDataAttributeSize(const unsigned char* record, bool allocated);

    // Volumes the last search recognised but left out by the size option.
    uint HiddenVolumeCount() const { return m_dwHiddenCount; }

signals:
    void ShowSearchVolProgress();
    void SectorRead(QString text, ulong percent);
    void VolumeFoundCount(uint count);
    void ShowSearchVolume(uint count);
    void ShowVolumeFound(ulong position, unsigned char fileSystem);
    void ShowSearchVolTreeCompleted(uint count);
    void ShowSearchVolTreeAborted(uint count);

protected:
    void run() override;

private:
    // One directory cluster met by the pass, for the FAT reconstruction.
    struct DirCluster {
        quint32 dwSector;
        quint32 dwCluster;
        quint32 dwCandidate;
        bool bPending;
    };
    // The values a recogniser gives one found volume.
    struct FoundVolume {
        QString name;               // empty: numbered with the given prefix
        bool advance = false;       // "Advance Volume %1" rather than "Lost Volume %1"
        QByteArray tag;
        quint8 fileSystem = 0;
        quint8 subtype = 0;
        quint64 start = 0;
        quint64 size = 0;
        quint64 sizeTextSectors = 0;   // the volume's own length where it differs; 0: the size
        quint32 hfsStart = 0;
        quint16 ntfsSectorsPerCluster = 0;
        quint64 ntfsMft = 0, ntfsMirror = 0;
        quint32 sectorsPerFat = 0, reserved = 0;
        quint16 rootDirSectors = 0;
        quint8 sectorsPerCluster = 0;
        quint32 rootCluster = 0;
        quint8 rebuilt = 0;
        std::vector<quint32> dirClusters;
    };

    void SearchVolumes(quint64 sectors);
    void TestSector(const unsigned char* chunk, quint32 index, quint32 available, quint64 s);
    bool Stopped() const;

    // Reads whole 512-byte sectors of the source; true only when all were read.
    bool ReadSectors(quint64 sector, quint32 count, unsigned char* buffer) const;
    bool ReadSector(quint64 sector, unsigned char* buffer) const { return ReadSectors(sector, 1, buffer); }

    // Recording and the shared duplicate and size tests.
    void RecordVolume(const FoundVolume& v, quint64 foundAt, bool emitFound);
    bool IsVolumeListed(quint8 subtype, quint64 start) const;
    bool IsHiddenBySize(quint64 size) const;
    // The size test of a volume otherwise accepted: a hidden one is counted once.
    bool HideBySize(quint64 size, quint8 fileSystem, quint64 start);

    // HFS family.
    bool IsHandled(quint64 sector) const { return m_Handled.count(sector) != 0; }
    void ProbeMdb(const unsigned char* b, quint64 s);
    void ProbeHfsWrapper(const unsigned char* b, quint64 s);
    void ProbeVolumeHeader(const unsigned char* b, quint64 s);
    void MarkAlternateMdb(quint64 s, const unsigned char* b);
    bool MarkAlternateVolumeHeader(quint64 s, const unsigned char* b);
    bool ReadMdbAt(quint64 sector);
    bool ReadVolumeHeaderAt(quint64 sector);
    bool CheckHfsCatalog(quint64 start, bool hfsPlus, quint64 size);
    bool IsNearDuplicate(quint64 start, quint64 size) const;
    bool IsHfsStartListed(quint64 start) const;
    void RecordHfsPlus(quint64 start, quint64 size, const QString& name, bool hfsx, quint64 foundAt);

    // FAT.
    bool ProbeFatBootSector(const unsigned char* b, quint64 s);
    void CollectDirectoryCluster(const unsigned char* b, quint64 s);
    void GroupDirectoryClusters();
    void ReconstructFatVolume(const std::vector<DirCluster>& group);

    // NTFS and exFAT.
    bool ProbeNtfsBootSector(const unsigned char* b, quint64 s);
    bool ProbeExfatBootSector(const unsigned char* b, quint64 s);
    void ProbeMftRecord(const unsigned char* record, quint64 s);
    bool IsMftRecordAt(quint64 sector);

    QMutex m_Mutex;
    QWaitCondition m_WaitCondition;
    quint64 m_dwSectorsToSearch = 0;
    quint32 m_dwVolumeNumber = 1;
    std::unordered_set<quint64> m_Handled;
    bool m_bHideSmallDisk = false;
    std::unordered_set<quint64> m_HiddenVolumes;   // file system and start of each hidden volume
    std::atomic<uint> m_dwHiddenCount{0};
    quint64 m_nSmallDiskThreshold = 0;
    quint64 m_nDiskSectors = 0;
    quint32 m_dwParentId = 0;
    QString m_strDevicePath;        // the searched drive's device name, copied at start
    int m_fd = -1;
    HFSPlusVolumeHeader m_VolumeHeader{};
    HFSMasterDirectoryBlock m_Mdb{};
    std::vector<DirCluster> m_DirClusters;
    CDosPartition* m_pDos = nullptr;
    std::unique_ptr<CDosPartition> m_pOwnDos;
    NTFileSys* m_pNtfs = nullptr;
    std::unique_ptr<NTFileSys> m_pOwnNtfs;
};
