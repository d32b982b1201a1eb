#pragma once
#include <QtGlobal>

// Reads the GUID partition table in the first sectors of a disk (window: the
// bytes read from sector 0, bytesRead of them valid) into LogicalDriveInfo
// records. False when its first entry is unused; the disk is then read as MBR.
// APFS containers are left out unless withApfs: the volumes of an attached
// disk's come from the system's own listing, an image's only from its map.
bool ReadGuidPartitionTable(int fd, const unsigned char* window, qint64 bytesRead, quint32 sectSize,
                            bool withApfs = false);
