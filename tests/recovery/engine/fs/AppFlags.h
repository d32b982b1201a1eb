#pragma once
#include "common/Drive.h"

#include <QString>

// The application flags the scanners and the saver read, set for one test and
// put back to the program's start values after it, so that no test sees what
// an earlier one left.

// A scan of every category, quick or deep, not asked to stop.
void SetScanFlags(bool quick, bool deep);

// No scan running, stopping or carving, every category, no current drive.
void ClearScanFlags();

// The record of a volume of 512-byte sectors at [start, start + sectors) of
// an image file, as drive discovery makes one (to be made the current drive).
Drive ImageVolumeDrive(const QString& image, quint8 fileSystem, quint64 start, quint64 sectors);
// The same over the volume that mmls lists by this description, or over the
// whole image without one.
Drive ImageVolumeDrive(const QString& image, quint8 fileSystem, const char* partition);

// Whether every found file is saved, with the extension list built to match.
void SetRecoverEverything(bool on);

// A save of the result list: list mode, no entry extras left from before.
void SetSaveFlags();

// No save running, no answer to its questions kept, no marked totals.
void ClearSaveFlags();
