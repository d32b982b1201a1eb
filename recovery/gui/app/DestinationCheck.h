#pragma once

class QString;
class QWidget;

// Whether a file may be written into `folder` while the device `sourcePath` is
// read: never onto the source itself (the user is told why), onto another
// volume of the source's drive only after an explicit "Proceed Anyway"; never
// when the source or the folder cannot be opened to tell (the user is told).
bool DestinationAllowed(QWidget* parent, const QString& sourcePath, const QString& folder);
