#pragma once
#include "common/Drive.h"

#include <QString>

// What a scan was made of, kept in its drive record (the SourceIdentity field,
// which scan files store with the record): the device and medium the volume
// lay on, where on it, and the volume's own mark (its file system's serial,
// else a hash of its first 4 KiB). Every later read for the scan checks it
// first, so that a device name that now names another disk is never read.
// Records without one (made before, images, discs) are not checked.

#pragma pack(push, 1)
struct StoredSourceIdentity {
    char magic[4];                // "SVID"
    quint8 version;               // 1
    quint8 markKind;              // 1 the file system's serial, 2 a hash of the first 4 KiB
    quint8 markBytes;
    quint8 strongMedium;          // the medium is known by serial, WWN or backing file
    quint32 deviceMajor;
    quint32 deviceMinor;
    quint8 mediumHash[20];        // SHA-1 of the medium's identity
    quint64 volumeStart;          // bytes into the device of DevicePath
    quint64 volumeBytes;
    char fileSystem[12];          // the file system's kind as the probe names it
    quint8 mark[40];
    quint8 unused[24];
};
#pragma pack(pop)
static_assert(sizeof(StoredSourceIdentity) == sizeof(StoredDrive::SourceIdentity), "source identity size");

// The identity of a device's volume as it is now; false when the device
// cannot be read.
bool ReadSourceIdentity(const QString& devicePath, quint64 start, quint64 bytes, StoredSourceIdentity* id);

// Where a record's volume lies on its device, in bytes; false for what is not
// a device (images, discs).
bool VolumeRangeOf(const Drive& drive, quint64* start, quint64* bytes);

// Notes in the record what its device holds now (at the start of a scan).
void StampSourceIdentity(Drive* drive);
bool HasSourceIdentity(const Drive& drive);

// True when the record's device still holds what was scanned (or the record
// carries no identity).
bool CheckSourceIdentity(const Drive& drive);
// The disk name of the record's device ("disk3"), for the texts that say it moved.
QString SourceDiskName(const Drive& drive);
// Why a scan's source is not read again.
QString SourceMovedText(const Drive& drive);

// The device that holds the record's volume now, under any disk name: a
// volume with the same mark, start and size. A device of the same medium goes
// first. Empty when no attached disk holds it.
QString FindSourceByIdentity(const Drive& drive);
