#pragma once
#include <QString>

// Sector reads and writes of the repair engine. Positions are 64-bit sectors of
// the caller's sector size from the start of the device; each call serves the
// whole count unless the device ends or fails first.

// Bytes read: fewer than asked only where the device ends, 0 at or past its
// end, -1 when it cannot be opened or read.
qint64 ReadSectors(int fd, quint64 sector, quint32 sectorSize, void* buffer, quint32 bytes);
qint64 ReadSectors(const QString& path, quint64 sector, quint32 sectorSize, void* buffer, quint32 bytes);

// Opens a device or image for writing, holding a shared lock on it for as long
// as it stays open; -1 when it cannot be opened or another holds it exclusively.
int OpenDrive(const QString& path);

// True only when every byte was written to the open device.
bool WriteSectors(int fd, quint64 sector, quint32 sectorSize, const void* data, quint32 bytes);

// True only when every byte was written. A failure prints the system's error
// for the step that failed ("open", "lseek" or "write") on the standard error stream.
bool WriteDisk(const QString& path, quint64 sector, quint32 sectorSize, const void* data, quint32 bytes);
