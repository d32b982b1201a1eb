#pragma once
#include <QSettings>

// A QSettings format for XML property lists ("Salvora.plist", the boot-media
// markers). Top-level scalar keys are read and written; other nodes are not
// representable in QSettings and are not kept when the store writes the file.
QSettings::Format PlistFormat();
