#pragma once
#include "common/Drive.h"

#include <QString>

// What the system's disk tool says of a disk that carries no partition map.
struct DiskDescription {
    QString volumeName;
    bool skip = false;            // a system or EFI area, or no usable size
    bool noFileSystem = false;
    quint8 volumeKind = 0;
};

// Reads the lines of `diskutil info` output.
DiskDescription ParseDiskDescription(const QString& output);

// Runs `diskutil info <bsd name>` for the disk and appends one LogicalDriveInfo
// record for the whole disk unless the description says to skip it.
void DescribeDiskByTool(const Drive& disk);
