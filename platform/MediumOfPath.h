#pragma once
#include "platform/BlockDevices.h"

#include <QString>

// The partition or whole disk whose file system holds `path` (an existing file
// or folder), found by device number, not by name. False when the path lies on
// none of the listed media (a RAM file system, a network share, a mapped device).
bool MediumOfPath(const QString& path, BlockMedium* medium);

// Bytes an unprivileged writer can still store at `path`; 0 when unknown.
qint64 FreeBytesAt(const QString& path);
