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

// Reads what the medium holds, past the page cache (see OpenRawDeviceUncached),
// in aligned pieces whatever the caller's position and length: a write the
// device acknowledged and then lost shows here.
class UncachedReader
{
public:
    explicit UncachedReader(const QString& path);
    ~UncachedReader();
    UncachedReader(const UncachedReader&) = delete;
    UncachedReader& operator=(const UncachedReader&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // False unless every byte was read.
    bool Read(quint64 byte, char* out, quint32 bytes);

private:
    int m_fd = -1;
    bool m_bDirect = false;
    char* m_pBuffer = nullptr;   // aligned for direct reads
};
