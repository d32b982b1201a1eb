#pragma once
#include <QByteArray>
#include <QString>

#include <cstddef>

// One whole disk, volume, disk image or found lost volume: 2,678 bytes stored
// byte for byte by scan files, integers in host order. UTF-16 fields hold host-
// order units with their byte length beside them; text fields are Latin-1,
// zero-padded.
#pragma pack(push, 1)

struct FatGeometry {
    quint32 dwSectorsPerFat;
    quint32 dwReservedSectors;
    quint16 wRootDirSectors;
    quint8 bSectorsPerCluster;
};

struct StoredDrive {
    unsigned char VolumeName[256];          // 128 UTF-16 units
    unsigned char DisplayName[256];         // 128 units; length in dwNameBytes
    unsigned char MountPoint[1024];         // 512 units; length in dwMountPointBytes
    unsigned char ImageDate[128];
    unsigned char DevicePath[256];          // 128 units; length in dwDevicePathBytes
    unsigned char PhysicalDevicePath[128];  // 64 units
    unsigned char SourceIdentity[128];      // what a scan was made of (common/SourceIdentity.h); zero before
    char SerialNumber[128];
    char MediaName[64];
    char SizeText[32];
    char BsdName[24];
    char FileSystemName[16];
    quint64 llTotalBytes;
    quint64 llStartSector;                  // in units of dwSectorSize
    unsigned char reserved2456[8];
    quint64 llSectorCount;
    quint64 llLostDataBytes;
    quint32 dwMapEntryCount;
    quint32 dwHfsStart;
    quint32 dwKind;                         // 0 none, 1 block storage, 2 CD, 5-9 and 16 images
    quint32 dwVolumeIndex;
    quint32 dwId;
    quint32 dwParentId;                     // 0 for a whole disk or an image
    quint32 dwFoundBySearch;
    quint32 dwSectorSize;
    quint32 dwNameBytes;
    quint32 dwDevicePathBytes;
    unsigned char reserved2520[4];
    quint32 dwMountPointBytes;
    quint8 bExternal;
    quint8 bFileSystem;                     // 0 HFS+/HFSX, 1 HFS, 2 FAT, 3 exFAT, 4 NTFS, 6 APFS
    quint8 bHidden;
    quint8 bSpecialMedia;
    quint8 bStartupVolume;
    quint8 reserved2533;
    quint8 bPartitionType;                  // FAT volumes: FAT type (0 FAT12, 1 FAT16, 2 FAT32)
    quint8 bFreeOrSystem;
    quint8 bMounted;
    quint8 bScheme;                         // 1 APM, 2 GPT, 3 MBR, 0 none
    quint8 bCoreStorage;
    unsigned char reserved2539[2];
    quint8 bSipProtected;
    quint16 wNtfsSectorsPerCluster;
    quint64 llNtfsMftSector;
    quint64 llNtfsMftMirrorSector;
    FatGeometry fatGeometry;
    quint32 dwLostProbeValue;
    quint32 pLostDataSlot;                  // stored pointer slot, always 0
    quint32 dwLostDataCount;
    quint8 bRebuiltBootData;
    unsigned char CoreStorageInfo[64];
    char ApfsStoreDisk[24];
    quint8 bCoreStorageUnlocked;
    quint8 bApfs;
    quint32 pNextSlot;                      // stored pointer slot, always 0

    void ClearPointerSlots() { pLostDataSlot = 0; pNextSlot = 0; }
};

#pragma pack(pop)

static_assert(sizeof(StoredDrive) == 2678, "Drive record size");
static_assert(offsetof(StoredDrive, DevicePath) == 1664, "DevicePath");
static_assert(offsetof(StoredDrive, SourceIdentity) == 2048, "SourceIdentity");
static_assert(offsetof(StoredDrive, SerialNumber) == 2176, "SerialNumber");
static_assert(offsetof(StoredDrive, BsdName) == 2400, "BsdName");
static_assert(offsetof(StoredDrive, llTotalBytes) == 2440, "llTotalBytes");
static_assert(offsetof(StoredDrive, llSectorCount) == 2464, "llSectorCount");
static_assert(offsetof(StoredDrive, dwId) == 2496, "dwId");
static_assert(offsetof(StoredDrive, dwMountPointBytes) == 2524, "dwMountPointBytes");
static_assert(offsetof(StoredDrive, bExternal) == 2528, "bExternal");
static_assert(offsetof(StoredDrive, bPartitionType) == 2534, "bPartitionType");
static_assert(offsetof(StoredDrive, bSipProtected) == 2541, "bSipProtected");
static_assert(offsetof(StoredDrive, llNtfsMftSector) == 2544, "llNtfsMftSector");
static_assert(offsetof(StoredDrive, fatGeometry) == 2560, "FatGeometry");
static_assert(offsetof(StoredDrive, pLostDataSlot) == 2575, "pLostData");
static_assert(offsetof(StoredDrive, bRebuiltBootData) == 2583, "bRebuiltBootData");
static_assert(offsetof(StoredDrive, CoreStorageInfo) == 2584, "CoreStorageInfo");
static_assert(offsetof(StoredDrive, ApfsStoreDisk) == 2648, "ApfsStoreDisk");
static_assert(offsetof(StoredDrive, bApfs) == 2673, "bApfs");
static_assert(offsetof(StoredDrive, pNextSlot) == 2674, "pNext");

// What only the repair program reads of a record. Kept in memory only: scan
// files never hold it.
struct RepairDriveFields {
    char UsbSerialNumber[128] = {};         // disks on USB: shown in place of the model text
    char UsbManufacturer[128] = {};
    quint8 bEncrypted = 0;                  // disk: holds a CoreStorage partition; volume: a CoreStorage logical volume
    quint8 bCannotBeVerified = 0;           // set by the volume details
    // APFS volumes (bApfs) and the partitions that hold a container: from the APFS listing.
    char ContainerBsdName[24] = {};         // disk1
    char ContainerIdentifier[64] = {};
    char PhysicalStoreBsdName[24] = {};     // disk0s2
    char VolumeIdentifier[64] = {};
    qint64 llContainerBytes = 0;
    qint64 llContainerFreeBytes = 0;
    quint8 bApfsEncrypted = 0;
    quint8 bApfsLocked = 0;
};

// The record as the drive list holds it: the stored bytes plus the in-memory
// links. A new Drive() is zero-filled.
struct Drive : StoredDrive {
    Drive* pNext = nullptr;
    quint32* pLostData = nullptr;           // found lost volumes: directory cluster numbers
    quint64 llHfsStart = 0;                 // the whole HFS start; the stored field keeps its low 32 bits
    RepairDriveFields repair;
};

// Sets the HFS start sector: the whole value in memory, its low 32 bits in the stored field.
void SetHfsStart(Drive* drive, quint64 sector);
// The HFS start sector: the whole value where it was set with SetHfsStart, else the stored field
// (a record read back from a file, or filled field by field).
quint64 HfsStartSector(const Drive& drive);

// Writes text into a UTF-16 field, cut to the field; returns the byte length.
quint32 SetUtf16Field(unsigned char* field, size_t fieldBytes, const QString& text);
QString GetUtf16Field(const unsigned char* field, size_t fieldBytes, quint32 lengthBytes);

// Writes Latin-1 text into a zero-padded field of at most maxChars characters.
void SetTextField(char* field, size_t fieldBytes, size_t maxChars, const QByteArray& text);
QByteArray GetTextField(const char* field, size_t fieldBytes);
