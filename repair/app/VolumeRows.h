#pragma once
#include "common/Drive.h"

#include <QList>
#include <QString>
#include <QStringList>

// One row of the volume list: the record it stands for and the text it shows.
struct VolumeRow {
    quint32 id = 0;
    QString text;
    QString devicePath;     // the disk's raw path, the key of the drive-icon cache
    QString place;          // RowPlace: what the row stands for across reloads, which renumber ids
};

// The medium and the place on it of a volume's record: its device, its system
// name, its start and size, and the medium's serial. A reload gives the same
// volume the same place whatever id it gets.
QString RowPlace(const StoredDrive& volume);

// The text a volume's row shows: the name, its words one per line when it is long,
// or the device name when it has none.
QString VolumeRowText(const StoredDrive& volume);

// True for the recovery partition, which is never offered: its name, at 600 to 700 MiB.
bool IsRecoveryPartition(const StoredDrive& volume);

// True for a volume carrying an HFS+ or HFSX signature.
bool IsMacExtendedVolume(const StoredDrive& volume);

// The rows of the volumes the repair can work on, in list order. On the program's
// own boot media the startup volume is left out.
QList<VolumeRow> ListedVolumes(const QList<StoredDrive>& records, bool ownBootMedia);

// The names of the list's volumes from `first` on, as they are listed; the
// caller holds the list's lock.
QStringList VolumeNames(const Drive* first);

// The stored part of every record of the drive list, taken under its lock.
QList<StoredDrive> CopyDriveList();
