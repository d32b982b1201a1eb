#pragma once
#include "common/DiscoveryVariant.h"
#include "common/Drive.h"
#include "common/RepairToolText.h"

#include <QObject>
#include <QString>

struct APFS_DRIVE;
struct VolumeInfoFacts;

// Finds the volumes of the machine's disks. Made on the stack by each device
// load; the volume records of one pass stay on its private list until the load
// appends them to the drive list.
class GetVol : public QObject
{
    Q_OBJECT

public:
    explicit GetVol(QObject* parent = nullptr);
    ~GetVol() override;   // frees records still on the private list

    // Adds the volumes of every whole disk of the drive list after the disks,
    // names them and emits OnLoadingFinish. Caller holds DriveListLock() for
    // the whole load (GetDisk, then this).
    void GetMainDriveVolumes();
    // The same with the protection state already known.
    void GetMainDriveVolumes(bool systemProtected);

    // Settles ProgramRunningOnPowerPc from the host's byte order.
    void GetSystemInfo();

    // Appends one volume record per volume found through the disk's partition map.
    void SearchVolumeStandard(const Drive* disk);

    // The identifier ("disk3s2") of the Apple-partition-map partition at startSector.
    QString GetAPMVolumeIdentifier(qint64 startSector, const QString& devicePath,
                                   quint8 specialMedia);
    // Names every MBR volume of one disk on the MBR volume list.
    void GetMBRVolumeIdentifier(const QString& devicePath);
    // Finds the identifiers of all MBR volumes of the drive list, then completes
    // those records. Caller holds the lock.
    void ResolveMBRVolumeIdentifiers();

    // Appends a record for every APFS volume of every whole disk of the drive
    // list and marks a protected start-up volume and its disk.
    void AddAPFSVolumes(bool systemProtected);
    // The identifier ("disk0s2") of the GPT partition at startSector of the disk
    // at devicePath ("/dev/rdisk0"); empty when not found.
    QString GetGPTIdentifier(long long startSector, const QString& devicePath);
    // The file-system text `diskutil info` gives ("HFS+" for every HFS+ variant); empty when unreadable.
    QString GetFileSystemName(const QString& identifier);
    // A probe that cannot be read answers false: the volume stays listed.
    bool IsAppleBootPartition(const QString& identifier);
    // False only when the system says the volume is not mounted.
    bool IsVolumeMounted(const QString& identifier);
    // Identifier, mount point and state of the MBR volumes of the drive list.
    void CompleteMBRVolumes();
    // Turns CoreStorage physical-volume records into their logical volumes,
    // then emits OnLoadingFinish.
    void ApplyCoreStorageVolumes();
    // Identifier, mount point and state of every volume of the drive list.
    void GetExactVolumeName();

    // The repair program's volume list, after GetDisk: the volumes above with the
    // free areas of GUID tables, CoreStorage partitions tagged "ENCRYPTED", NTFS
    // volumes as the system names them and CoreStorage volumes under their system
    // names. The integrity protection is asked only on the release named by the
    // version file under systemRoot. Caller holds DriveListLock().
    void GetLogicalVolumes(const QString& systemRoot);
    // The `gpt -r show` rows of a disk.
    QList<PartitionInfo> GetGUIDVolumeList(const Drive& disk);
    // The volume name `diskutil info` gives; empty when none. devicePath does not change it.
    QString GetPartitionName(const QString& bsdName, const QString& devicePath);
    // False also when the tool's answer cannot be read.
    bool IsWindowFormatedNTFS(const QString& bsdName);
    // A CoreStorage logical volume's name: its volume name when unlocked, its media name when locked.
    QString EncryptedVolumeName(const QString& bsdName);
    QString UnMountedEncryptedVolumeName(const QString& bsdName);

    // An APFS volume record gets its container's facts from its APFS list entry: sizes
    // and the container's whole GiB as its size text, identifiers, state, and its name
    // (the volume's device node when the listing names none). The partition that
    // holds the container gets the entry's encrypted flag.
    void CompleteAPFSVolume(Drive* vol, const APFS_DRIVE& entry);

    DiscoveryVariant m_variant = kRecoveryDiscovery;   // the repair entry switches it

    Drive* m_pVolumeStart = nullptr;
    Drive* m_pVolumeEnd = nullptr;
    quint32 m_dwVolumeCount = 1;

signals:
    void OnLoadingFinish();

private:
    Drive* AppendVolume(const Drive& disk);
    Drive* AppendToolVolume(const Drive& disk, const VolumeInfoFacts& info, const QString& devicePathId,
                            const QString& bsdId);
    void ListProtectedStartupDisk(Drive* disk, const QString& diskName);
    void AddAPFSVolumesOfDisk(Drive* disk, bool systemProtected);
    void CompleteMBRVolume(Drive* d);
    void CompleteVolume(Drive* d);
    void FillFileSystemName(Drive* d, const QString& identifier);
    bool WalkApplePartitionMap(const Drive& disk, int fd);
    bool AddMapEntry(const Drive& disk, int fd, const unsigned char* entry, int stride);
    void AddLogicalDriveVolumes(const Drive& disk, int fd);
    void AddGuidFreeSpace(const Drive& disk);
    void CompleteRepairVolume(Drive* d);

    quint32 m_dwFreeSpaceCount = 0;
};

// The disk's length in its own sectors: what its record says, else what the
// open device or file holds; 0 when neither is known.
quint64 DiskSectors(const Drive& disk, int fd);

// The disk's device path: its UTF-16 units up to the first zero, at most 128.
QString DevicePathOf(const Drive& disk);

// A whole-disk image file (source kinds 5, 8 and 9): walked like a disk, but
// read as a plain file and on the GUI thread.
bool IsImageDisk(const Drive& disk);
