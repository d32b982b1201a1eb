#pragma once
#include <QString>

#include <cstddef>

struct StoredDrive;

// How the windows that list disks with their volumes read a drive record.

QString RecordDisplayName(const StoredDrive& d);
// A volume's name as a text quotes it: labels kept in fixed fields (FAT's)
// come padded with blanks, which are no part of the name.
QString LabelInText(const QString& label);
QString RecordDevicePath(const StoredDrive& d);

// What stays of a record across a reload of the drive list, which renumbers
// every record: its medium's identity (else its device path) and start.
QString RecordDeviceKey(const StoredDrive& d);

// A UTF-16 field up to its first zero unit.
QString ZeroEndedText(const unsigned char* field, size_t bytes);

// Whether volume record v is listed under disk record d: by its device path
// (a protected volume's path begins with the disk's), an APFS volume by its
// container's disk, an unlocked encrypted volume by the disk it lies on.
bool IsVolumeOf(const StoredDrive& v, const StoredDrive& d);
