#pragma once
#include "common/Drive.h"

#include <QString>

// What a scan was made of, kept in its drive record (the SourceIdentity field,
// which scan files store with the record): the device and medium the volume
// lay on, where on it, and the volume's own mark, one that lives as long as
// the volume: its file system's serial; for HFS Plus without one the header
// fields no mount or write changes; else a hash of its first 4 KiB (records
// made before keep theirs). Every later read for the scan checks it first, so
// that a device name that now names another disk is never read. Records
// without one (made before, images, discs) are not checked.

#pragma pack(push, 1)
struct StoredSourceIdentity {
    char magic[4];                // "SVID"
    quint8 version;               // 1
    quint8 markKind;              // 0 unreadable when stamped, 1 serial, 2 hash of the first 4 KiB, 3 HFS Plus header fields
    quint8 markBytes;
    quint8 strongMedium;          // the medium is known by serial, WWN or backing file
    quint32 deviceMajor;
    quint32 deviceMinor;
    quint8 mediumHash[20];        // SHA-1 of the medium's identity
    quint64 volumeStart;          // bytes into the device of DevicePath
    quint64 volumeBytes;          // of what the device holds: a cut volume's part
    char fileSystem[12];          // the file system's kind as the probe names it
    quint8 mark[40];
    char systemName[16];          // the system's name of the device (loop3); zero in older records
    quint8 unused[8];
};
#pragma pack(pop)
static_assert(sizeof(StoredSourceIdentity) == sizeof(StoredDrive::SourceIdentity), "source identity size");

// Where a record's volume lies on its device, in bytes; false for what is not
// a device (images, discs).
bool VolumeRangeOf(const Drive& drive, quint64* start, quint64* bytes);

// Notes in the record what its device holds now (at the start of a scan). With
// keepMark a mark that cannot be read now is taken from the record's old one.
void StampSourceIdentity(Drive* drive, bool keepMark = false);
bool HasSourceIdentity(const StoredDrive& drive);
// The identity a device holds now at that place, as StampSourceIdentity notes
// it; empty when there is no such device.
QByteArray SourceIdentityAt(const QString& devicePath, quint64 start, quint64 bytes);

// What the record's device holds now, against what was noted. A medium known
// by serial, WWN or backing file that matches is the disk; a mark that cannot
// be read (a read error) is never a difference; a medium known by model and
// size needs the mark, or, unreadable, its device number.
enum class SourceState {
    Same,          // (or the record carries no identity)
    Gone,          // no medium at that name
    OtherMedium,   // another medium has that name now
    Replaced,      // the medium is there, the volume at that place is another or was rewritten
};
SourceState CheckSourceState(const Drive& drive);
bool CheckSourceIdentity(const Drive& drive);
// Gone when no medium has the record's device name now (OtherMedium when
// another is at the place the noted one was), else Same: reads nothing of
// the medium.
SourceState CheckSourceMedium(const Drive& drive);
// The disk name of the record's device ("disk3").
QString SourceDiskName(const StoredDrive& drive);
// The record's device as this system names it (/dev/loop3), a gone one by
// the name it had when it was noted.
QString SourcePlaceName(const StoredDrive& drive);
// Why a scan's source is not read again.
QString SourceMovedText(const Drive& drive, SourceState state);

// The device that holds the record's volume now, under any disk name: its
// medium, or a volume with the same mark, start and size. Its own medium goes
// first. Empty when no attached disk holds it.
QString FindSourceByIdentity(const Drive& drive);
