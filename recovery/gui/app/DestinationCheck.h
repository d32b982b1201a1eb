#pragma once

class QString;
class QWidget;
struct StoredDrive;

// Whether a file may be written into `folder` while the source's device
// (SourceDevicePath) is read: never onto the source itself (the user is told
// why), onto another volume of the source's drive only after an explicit
// "Proceed Anyway"; never when the source or the folder cannot be opened to
// tell (the user is told, the source named as this system names it).
bool DestinationAllowed(QWidget* parent, const StoredDrive* source, const QString& folder);

// The device a source record is told by: a volume's own partition when the
// system has one by its name, else the record's device (its disk, or an image
// file). A volume read through its disk (a disk attached without its
// partitions, a found volume) is thus told by the disk, the stricter check.
QString SourceDevicePath(const StoredDrive& source);
