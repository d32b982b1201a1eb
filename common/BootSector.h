#pragma once
#include <QByteArray>
#include <QtGlobal>

// Tests on the first sector of a volume, shared by every partition-map reader.

// The OEM text at byte 3 of an exFAT or NTFS boot sector. buf holds >= 512 bytes.
bool HasExfatOem(const unsigned char* buf);
bool HasNtfsOem(const unsigned char* buf);

// The FAT type of a boot sector by its own geometry (the count of data
// clusters its fields give, the rule FAT itself uses): the drive record's
// codes 1 FAT12, 4 FAT16, 11 FAT32, or 0 when the fields make no FAT volume.
quint8 FatTypeOfBootSector(const unsigned char* buf);
// The file-system name of a FAT volume of such a code; "FAT" when unknown.
QByteArray FatFileSystemName(quint8 type);
// The FAT type of the volume at startSector from its boot sector, or from the
// FAT32 copy in its sector 6 when that one is no FAT boot sector; 0 for none.
quint8 FatTypeOfVolume(int fd, quint64 startSector, quint32 sectSize);

// Reads len bytes that start byteOffset bytes into the volume at startSector,
// whatever the sector size (HFS keeps its header at byte 1024 of the volume).
// Returns the bytes copied into buf (0 when nothing was read, -1 on error); the
// rest of buf is zeroed.
qint64 ReadVolumeBytes(int fd, quint64 startSector, quint64 byteOffset, void* buf, quint32 len,
                       quint32 sectSize);
