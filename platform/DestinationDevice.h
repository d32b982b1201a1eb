#pragma once
#include <QString>

// Where a destination folder lies relative to the device a scan reads, told
// by device numbers (the folder's mount source, its whole disk and the devices
// below it), never by path texts.
enum class DestinationPlace {
    Elsewhere,   // another disk, or the source is an image file
    SameDrive,   // another volume of the disk the source lies on
    OnSource,    // the source itself, or a volume inside it
    Unknown,     // the source or the folder could not be opened: nothing may be written
};

// sourcePath: the scanned device (the programs' device names are resolved) or image.
DestinationPlace PlaceOfDestination(const QString& sourcePath, const QString& destination);

// Bytes an unprivileged writer may still use on the folder's file system; -1
// when that cannot be found out.
qint64 FreeBytesAt(const QString& folder);
