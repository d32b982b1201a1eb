#pragma once
#include <QString>
#include <QtGlobal>

struct LogicalDriveInfo;

// A disk without a partition table may hold one volume that starts at sector 0.
// Appends its LogicalDriveInfo record when boot (sector 0, >= 512 bytes) is the
// boot sector of a FAT, exFAT or NTFS volume; a FAT volume larger than the
// disk (an image cut short) keeps its own size.
void AddSectorZeroVolume(const unsigned char* boot, int fd, quint32 sectSize);

// An image of a disk without the boot signature: a FAT, exFAT or NTFS boot
// sector at sector 0 still counts, else an HFS+ or HFSX header at byte 1024
// makes one volume of the whole image (imageBytes long); anything else is no
// volume at all rather than a guess. boot holds at least the first 2 KiB.
void AddUnmappedImageVolume(const unsigned char* boot, int fd, quint32 sectSize, quint64 imageBytes);

// An HFS+ or HFSX volume that fills the whole disk (no partition map, as on many
// USB sticks): its header at byte 1024 of `boot` (at least 1026 bytes) makes one
// volume of `diskBytes`. False when there is no such header.
bool AddWholeDiskHfsVolume(const unsigned char* boot, quint32 sectSize, quint64 diskBytes);

// The volume kind an HFS+ or HFSX header at byte 1024 of `boot` (at least 1026
// bytes) shows; kVolumeKindUnknown without one.
quint8 WholeDiskHfsKind(const unsigned char* boot);

// Bytes 17, 18 and 21 of a FAT boot sector (NTFS boot sectors pass too), or a
// jump and a geometry that makes a FAT volume.
bool IsFatBootSector(const unsigned char* boot);

// What a boot sector says of the volume that starts at rec->llPartStart: its
// end, kind, FAT type or NTFS geometry, and name. A FAT one counts only with
// a power-of-two cluster size and a size that is not 0; false then, and rec
// is left as it was.
bool DescribeFatVolume(LogicalDriveInfo* rec, const unsigned char* boot);
void DescribeNtfsVolume(LogicalDriveInfo* rec, const unsigned char* boot, int fd, quint32 sectSize);

// The name in the volume-label entry of the root directory's first cluster of
// the exFAT volume whose boot sector is `boot` and which starts at
// `startSector`; empty when there is none or the geometry does not hold.
QString ExfatVolumeLabel(const unsigned char* boot, int fd, quint64 startSector, quint32 sectSize);
