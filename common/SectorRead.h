#pragma once
#include <QString>

#include <functional>

// Whole-sector reads of drives, volumes and image files. The sector size is the
// one of the source being read; positions are 64-bit. Each call is one positioned
// read: the result is the read's own (bytes read, 0 at the end, -1 on error).

qint64 ReadDiskForUnicode(int fd, qint64 sector, void* buffer, quint32 bytes, quint32 sectSize);

// With a non-zero fd this reads from fd and never opens path.
qint64 ReadDiskForUnicode(const QString& path, qint64 sector, void* buffer, quint32 bytes, int fd,
                          quint32 sectSize);

// path: UTF-16 units up to the first zero unit, at most 128 of them.
qint64 ReadDisk(const char16_t* path, qint64 sector, void* buffer, quint32 bytes, quint32 sectSize);

int OpenDevice(const QString& path);   // read-only; -1 when it cannot be opened
bool CloseDevice(int fd);              // 0 is no descriptor; always true
// The bytes an open device or image file holds; 0 when it does not say.
quint64 SourceBytes(int fd);

// Called with the first sector of every read of the calling thread that fails or
// gives nothing (a medium gone or cut short), while it is set; an empty function
// ends it. A read that runs over the medium's end and gives part is no failure. The scan threads
// set one so that the user hears of the sectors a damaged medium did not give.
using ReadFailureObserver = std::function<void(qint64 sector)>;
void SetReadFailureObserver(ReadFailureObserver observer);
