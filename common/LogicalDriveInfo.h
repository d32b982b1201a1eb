#pragma once
#include <QtGlobal>

#include <cstddef>

// One partition found by the partition-map walk, before it becomes a Drive.
#pragma pack(push, 1)

struct StoredLogicalDrive {
    quint32 pNextPartSlot;          // stored pointer slot, always 0
    quint64 llMftSector;            // NTFS: relative to llPartStart
    quint64 llPartStart;            // absolute on the disk
    quint64 llPartEnd;              // first sector after the partition
    quint64 llPartBytes;
    quint8 bVolumeKind;             // 0 HFS+, 1 HFSX, 2 FAT, 3 exFAT, 4 NTFS, 5 APFS
    quint8 bPartType;
    quint8 bClusterSectors;         // NTFS sectors per cluster
    quint8 bFreeSpace;
    quint8 bMapScheme;              // 3 MBR, 2 GPT, 0 none
    unsigned char reserved41[4];
    char BsdName[24];
    unsigned char PartName[128];    // 64 UTF-16 units, zero-padded

    void ClearPointerSlots() { pNextPartSlot = 0; }
};

#pragma pack(pop)

static_assert(sizeof(StoredLogicalDrive) == 197, "LogicalDriveInfo record size");
static_assert(offsetof(StoredLogicalDrive, llPartStart) == 12, "llPartStart");
static_assert(offsetof(StoredLogicalDrive, bVolumeKind) == 36, "bVolumeKind");
static_assert(offsetof(StoredLogicalDrive, bMapScheme) == 40, "bMapScheme");
static_assert(offsetof(StoredLogicalDrive, BsdName) == 45, "BsdName");
static_assert(offsetof(StoredLogicalDrive, PartName) == 69, "PartName");

struct LogicalDriveInfo : StoredLogicalDrive {
    LogicalDriveInfo* pNextPart = nullptr;
};
