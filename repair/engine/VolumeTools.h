#pragma once
#include "common/Drive.h"
#include "platform/ToolRunner.h"

#include <QString>
#include <QStringList>

// The volume of a drive record as the engine addresses it.
struct VolumePlace {
    QString devicePath;        // what sector reads and writes open
    QString deviceNode;        // what the system tools are given
    QString volumeName;        // as the record names the volume to the user
    quint32 sectorSize = 512;  // of the record's device; 512 when the record's is unusable
    quint64 startSector = 0;
    quint64 sectorCount = 0;   // 0 with the start when the volume would end beyond 64-bit bytes
    bool coreStorage = false;
};
VolumePlace VolumePlaceOf(const Drive& drive);

enum class MountState { Mounted, NotMounted, Unknown };

// The volume's state by the "Mounted:" line of `diskutil info`: mounted only
// on "Yes", not mounted on "No" or "Not applicable (no file system)"; Unknown
// when the tool printed no such line or another answer.
MountState MountStateOf(const QString& deviceNode);

// Runs a system tool after writing its command line to the standard output.
ToolResult RunEchoed(const QString& tool, const QStringList& args, int timeoutMs = 30000);
