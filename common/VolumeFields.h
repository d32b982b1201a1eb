#pragma once
#include "common/Drive.h"

#include <QByteArray>

// Field setters shared by the partition-map readers.

void CopyVolumeNameToDisplay(Drive* vol);
void SetFileSystemName(Drive* vol, const QByteArray& name);

// File-system code and tag from a LogicalDriveInfo volume kind; FAT takes its tag
// from bPartitionType (11 FAT32, 4 FAT16).
void SetVolumeFileSystem(Drive* vol, quint8 volumeKind);

// SizeText from llSectorCount and dwSectorSize (GetSizeString's units).
void SetVolumeSizeText(Drive* vol, bool terabytes);
