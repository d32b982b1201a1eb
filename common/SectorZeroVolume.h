#pragma once
#include <QtGlobal>

// A disk without a partition table may hold one volume that starts at sector 0.
// Appends its LogicalDriveInfo record when boot (sector 0, >= 512 bytes) is the
// boot sector of a FAT, exFAT or NTFS volume.
void AddSectorZeroVolume(const unsigned char* boot, int fd, quint32 sectSize);
