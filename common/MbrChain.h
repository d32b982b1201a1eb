#pragma once
#include "common/LogicalDriveInfo.h"

// Volume kinds of a LogicalDriveInfo record.
enum : quint8 {
    kVolumeKindHfsPlus = 0,
    kVolumeKindHfsx = 1,
    kVolumeKindFat = 2,
    kVolumeKindExfat = 3,
    kVolumeKindNtfs = 4,
    kVolumeKindApfs = 5,
    // A whole disk without a map that the disk tool names: classic HFS, read by
    // the HFS scanner; ISO 9660 and UDF, listed by their names.
    kVolumeKindHfs = 6,
    kVolumeKindIso9660 = 7,
    kVolumeKindUdf = 8,
    kVolumeKindUnknown = 0xFF,      // a partition or disk holding no file system we read
};

// The partitions found by one walk, in the order they were found.
extern LogicalDriveInfo* StartEfs;
extern LogicalDriveInfo* Efs;

// State of the walk over the MBR and its chain of extended boot records.
extern quint64 dwSectorNo;              // absolute sector of the table being read
extern quint32 dwFirstExtendedOffset;   // start of the first extended partition, 0 until met
extern quint8 myExtended;               // depth in the chain
extern quint32 dwDriveNameNumber;       // number of the next "Drive N" name

// Appends a zero-filled record to the list and returns it.
LogicalDriveInfo* AppendLogicalDrive();
void FreeLogicalDriveList();

// Sets the walk state for a walk that starts at the MBR.
void ResetMbrWalkState();

// Reads the partition table at `sector` of the disk at path (UTF-16, at most 128
// units) and appends a record per partition of a known type, following extended
// partitions depth first. True when the table gave a record or named an extended
// partition. A chain that loops or runs too deep is cut off.
bool ReturnLogicalDrivesInfo(const char16_t* path, quint64 sector, quint32 sectSize);
