#pragma once
#include <QString>
#include <QtGlobal>

// The names the system gives the volumes of its media, by BSD name.
struct VolumeNameEntry {
    unsigned char VolumeName[256];   // 128 UTF-16 units; empty when the medium has none
    char BsdName[24];                // disk2s1, zero-padded
    quint32 dwNameBytes;
    VolumeNameEntry* pNext = nullptr;
};

extern VolumeNameEntry* pVolumeNameStart;
extern VolumeNameEntry* pVolumeNameEnd;

// Rebuilds the volume-name list; returns 0. Whole disks disk0 to disk9 get no
// entry (their names are five characters long). Caller holds DriveListLock().
int GetVolumeNameList();

struct Drive;
// Where the volume lies on its device, in bytes; false when that does not fit 64 bits.
bool VolumeByteRange(const Drive& d, qint64* offset, qint64* size);
// The label the volume's own file system holds, read from its device; empty when none.
QString FileSystemLabel(const Drive& d);

// Gives every partition-map volume of the drive list the name the system
// reports for it, when there is one. Caller holds DriveListLock().
void UpdateVolumeNames();
