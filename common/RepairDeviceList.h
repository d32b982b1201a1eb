#pragma once
#include <QString>

// The repair program's device load: the whole disks with their USB serial
// numbers and makers and their CoreStorage mark, then the volume list of
// GetVol::GetLogicalVolumes. Runs on the loader's thread; the caller holds
// DriveListLock() for the whole call and tells its windows when it returns.
// systemRoot is where the system's version file is looked for ("/" normally).
void LoadRepairDeviceList(const QString& systemRoot);

// True when `diskutil list` shows a CoreStorage partition on the disk at devicePath.
bool InAnyVolumeEncrypted(const QString& devicePath);
