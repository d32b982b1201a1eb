#pragma once
#include "common/Drive.h"

#include <QList>
#include <QString>

// A volume record of disk 0 as the volume list reads it.
struct VolumeSpec {
    quint32 id;
    QString name;
    quint8 fsCode;
    const char* fsName;
    quint64 bytes;
};

constexpr quint64 kGiB = 1ull << 30;

void Fill(StoredDrive& r, const VolumeSpec& v);
StoredDrive Volume(const VolumeSpec& v);

// Replaces the program's drive list with disk 0 (id 1) and these volumes; the
// caller holds the list's lock.
void SetDriveList(const QList<VolumeSpec>& volumes);
// The same, taking the lock.
void ResetDriveList(const QList<VolumeSpec>& volumes);
