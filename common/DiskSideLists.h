#pragma once
#include <QString>

// Side lists of the disk enumeration, rebuilt with it: APFS volumes and
// CoreStorage volumes (whose synthesised whole disks are not physical drives)
// and the (model, serial number) pairs of the machine's devices. Text fields
// are Latin-1, zero-padded, with no terminator when they fill the field.

struct APFS_DRIVE {
    char ContainerDisk[24];     // disk1
    char StoreWholeDisk[24];    // disk0: the whole disk under the physical store
    char StoreDisk[24];         // disk0s2
    char VolumeDisk[24];        // disk1s1
    // What the repair program shows of a volume and its container.
    QString ContainerIdentifier;    // the container heading's identifier
    qint64 llContainerBytes = 0;    // "Capacity Ceiling"
    qint64 llContainerFreeBytes = 0;
    QString VolumeIdentifier;       // the volume heading's identifier
    QString VolumeName;
    QString MountPoint;
    quint8 bEncrypted = 0;
    quint8 bLocked = 0;
    APFS_DRIVE* pNext = nullptr;
};

struct EFS_DRIVE {
    char LogicalVolumeId[64];   // the text after "Logical Volume" on its heading
    char PhysicalDisk[24];      // disk0s2
    char LogicalDisk[24];       // disk2; empty when the listing says "None" (locked)
    quint64 llLogicalBytes;     // size of LogicalDisk, set by GetDisk
    unsigned char LvName[256];  // UTF-16
    quint32 dwLvNameBytes;
    EFS_DRIVE* pNext = nullptr;
};

struct ModelSerial {
    quint8 bUsed;               // 1 once a drive record took the serial number
    char Model[128];
    char SerialNumber[128];
    ModelSerial* pNext = nullptr;
};

extern APFS_DRIVE* pAPFS_DRIVEStart;
extern APFS_DRIVE* pAPFS_DRIVEEnd;
extern EFS_DRIVE* pEFS_DRIVEStart;
extern EFS_DRIVE* pEFS_DRIVEEnd;
extern ModelSerial* pModelSerialStart;
extern ModelSerial* pModelSerialEnd;

void FreeAPFSDriveList();
void FreeEFSDriveList();
void FreeModelSerialList();
