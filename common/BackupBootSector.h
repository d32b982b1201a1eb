#pragma once
#include <QtGlobal>

struct LogicalDriveInfo;

// A volume whose first sector was overwritten still describes itself where
// its file system keeps a copy: FAT32 in the sector its boot sector names
// (sector 6, the copy names it too), exFAT in its backup boot region (sector
// 12), NTFS in its last sector and HFS Plus in its alternate header, 1,024
// bytes before its end.

// A whole disk whose first sector holds no volume: appends the record of the
// volume such a copy describes (its kind, FAT type, NTFS geometry, size and
// name, as its boot sector would); true when there was one. The HFS Plus
// header counts only where it ends the disk.
bool AddBackupBootVolume(int fd, quint64 diskSectors, quint32 sectSize);

// A partition whose boot sector names no volume: when a copy inside it checks
// out, the record takes that volume's kind, FAT type and NTFS geometry (its
// place and name stay the map's); true then.
bool TakeKindFromBackupBootSector(LogicalDriveInfo* part, int fd, quint32 sectSize);
