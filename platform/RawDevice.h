#pragma once
#include <QString>

// The one function through which every disk, volume and image is opened. The
// programs' device names (/dev/disk2, /dev/rdisk2s1) are resolved to the Linux
// node of that medium; any other path (an image file) is opened as it is.
// Returns a POSIX descriptor, or -1 with errno set (ENOENT for a device name
// that names no medium now).
int OpenRawDevice(const QString& path, bool writable = false);

// Opens a device or image for reading past the page cache (O_DIRECT), so that
// what is read is what the medium holds. Where the file system refuses direct
// reads, it is opened as usual after its cached pages were written out and
// dropped. `direct` tells which; -1 with errno set when it cannot be opened.
int OpenRawDeviceUncached(const QString& path, bool* direct);

// The medium refuses writes: a block device set read-only, or an image whose
// file or file system cannot be written.
bool IsReadOnlyMedium(const QString& path);

// The logical block size of a device: the kernel's for a medium, else asked of
// the device itself. False, with the system's error text, when the device
// cannot be opened or does not answer.
bool QueryBlockSize(const QString& path, quint32* blockSize, QString* error);

// Why no medium can be read, when there are media and every one refused to open.
struct MediaRefusal {
    QString node;           // the first medium that refused; empty when one opens or there are none
    int error = 0;          // the errno of that refusal
    bool forRights = false; // every medium refused for lack of rights (EACCES, EPERM)
};
MediaRefusal MediaRefuseReading();
