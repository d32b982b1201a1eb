#pragma once
#include <QtGlobal>

// Tests on the first sector of a volume, shared by every partition-map reader.

// The OEM text at byte 3 of an exFAT or NTFS boot sector. buf holds >= 512 bytes.
bool HasExfatOem(const unsigned char* buf);
bool HasNtfsOem(const unsigned char* buf);

// Reads len bytes that start byteOffset bytes into the volume at startSector,
// whatever the sector size (HFS keeps its header at byte 1024 of the volume).
// Returns the bytes copied into buf (0 when nothing was read, -1 on error); the
// rest of buf is zeroed.
qint64 ReadVolumeBytes(int fd, quint64 startSector, quint64 byteOffset, void* buf, quint32 len,
                       quint32 sectSize);
