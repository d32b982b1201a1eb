/*
 * Builds volume records for tests from short specs; Fill writes the fields both for a loose record
 * and for those placed in the program's drive list.
 */
#include "SyntheticDrives.h"

#include "common/DriveList.h"

#include <QMutexLocker>

void Fill(StoredDrive& r, const VolumeSpec& v)
{
    r.dwId = v.id;
    r.dwParentId = 1;
    r.dwNameBytes = SetUtf16Field(r.DisplayName, sizeof r.DisplayName, v.name);
    r.dwDevicePathBytes = SetUtf16Field(r.DevicePath, sizeof r.DevicePath, QStringLiteral("/dev/rdisk0"));
    r.bFileSystem = v.fsCode;
    SetTextField(r.FileSystemName, sizeof r.FileSystemName, sizeof r.FileSystemName, v.fsName);
    SetTextField(r.BsdName, sizeof r.BsdName, sizeof r.BsdName, "disk0s" + QByteArray::number(v.id));
    // Whole sectors of 512 bytes; a remainder is dropped, so 1000 bytes give 1.
    r.llSectorCount = v.bytes / 512;
}

StoredDrive Volume(const VolumeSpec& v)
{
    StoredDrive r{};
    Fill(r, v);
    return r;
}

void SetDriveList(const QList<VolumeSpec>& volumes)
{
    // The disk takes id 1, the parent Fill gives each volume.
    FreeDriveList();
    auto* disk = new Drive();
    disk->dwId = 1;
    AppendToDriveList(disk);
    for (const VolumeSpec& v : volumes) {
        auto* volume = new Drive();
        Fill(*volume, v);
        AppendToDriveList(volume);
    }
}

void ResetDriveList(const QList<VolumeSpec>& volumes)
{
    QMutexLocker lock(&DriveListLock());
    SetDriveList(volumes);
}
