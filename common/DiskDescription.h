#pragma once
#include "common/Drive.h"
#include "common/MbrChain.h"

#include <QString>

// What the system's disk tool says of a disk that carries no partition map.
struct DiskDescription {
    QString volumeName;
    bool skip = false;            // a system or EFI area, or no usable size
    bool noFileSystem = false;
    quint8 volumeKind = kVolumeKindUnknown;   // until a file system is named
};

// Reads the lines of `diskutil info` output.
DiskDescription ParseDiskDescription(const QString& output);

// Runs `diskutil info <bsd name>` for the disk and appends one LogicalDriveInfo
// record for the whole disk unless the description says to skip it. When the
// tool names no file system, the kind is `checkedKind`, the one the disk's own
// signature showed (kVolumeKindUnknown when none did).
void DescribeDiskByTool(const Drive& disk, quint8 checkedKind);
