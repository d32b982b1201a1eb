#pragma once
#include <QString>
#include <QStringList>

// What `diskutil info` says of one partition or volume, for the volumes the
// program lists through the system tools rather than from the partition map.
struct VolumeInfoFacts {
    enum Kind { None = -1, HfsPlus = 0, Fat = 2, Exfat = 3, Ntfs = 4, Apfs = 5 };

    QString name;
    QString mountPoint;
    qint64 sizeBytes = 0;     // 0 when no size line was read
    int kind = None;          // until a personality line names one
    bool noFileSystem = false;
    bool system = false;      // EFI, mounted below /private/var/, or size 0
    bool root = false;        // mounted at "/"
    bool mounted = true;
    bool external = false;
};

// Reads the lines in order, the first matching label deciding each line;
// reading stops at the first size line.
VolumeInfoFacts ParseVolumeInfo(const QStringList& lines);
