#pragma once
#include <QString>

struct Drive;

// The repair program's device load: the whole disks with their USB serial
// numbers and makers and their CoreStorage mark, then the volume list of
// GetVol::GetLogicalVolumes. Runs on the loader's thread; the caller holds
// DriveListLock() for the whole call and tells its windows when it returns.
// systemRoot is where the system's version file is looked for ("/" normally).
void LoadRepairDeviceList(const QString& systemRoot);

// True when `diskutil list` shows a CoreStorage partition on the disk at devicePath.
bool InAnyVolumeEncrypted(const QString& devicePath);

// The one name the repair program shows for a volume record: the name its own
// file system holds (see HfsVolumeIdentity), else, for an HFS Plus volume or
// one whose name is the walk's placeholder, "Untitled" with its device node, so
// that no two unnamed volumes look alike; empty: the record's name stands.
// Reads the volume: not under the GUI thread's feet for many volumes.
QString OwnVolumeName(const Drive& d);

// Gives the record `name` as its volume and display name.
void SetRepairVolumeName(Drive* d, const QString& name);
