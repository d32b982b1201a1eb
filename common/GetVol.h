#pragma once
#include "common/Drive.h"

#include <QObject>
#include <QString>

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

    // Settles ProgramRunningOnPowerPc from the host's byte order.
    void GetSystemInfo();

    // Appends one volume record per volume found through the disk's partition map.
    void SearchVolumeStandard(const Drive* disk);

    // The identifier ("disk3s2") of the Apple-partition-map partition at startSector.
    QString GetAPMVolumeIdentifier(qint64 startSector, const QString& devicePath,
                                   quint8 specialMedia);
    // Names every MBR volume of one disk on the MBR volume list.
    void GetMBRVolumeIdentifier(const QString& devicePath);
    // Finds the identifiers of all MBR volumes of the drive list. Caller holds the lock.
    void ResolveMBRVolumeIdentifiers();

    Drive* m_pVolumeStart = nullptr;
    Drive* m_pVolumeEnd = nullptr;
    quint32 m_dwVolumeCount = 1;

signals:
    void OnLoadingFinish();

private:
    Drive* AppendVolume(const Drive& disk);
    bool WalkApplePartitionMap(const Drive& disk, int fd);
    bool AddMapEntry(const Drive& disk, int fd, const unsigned char* entry, int stride);
    void AddLogicalDriveVolumes(const Drive& disk);

    quint32 m_dwFreeSpaceCount = 0;
};

// The disk's device path: its UTF-16 units up to the first zero, at most 128.
QString DevicePathOf(const Drive& disk);
