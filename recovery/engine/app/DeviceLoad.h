#pragma once
#include <QObject>
#include <QStringList>

// One device load: rebuilds the global drive list (whole disks, then their
// volumes) and the optical-drive context, holding the drive-list lock
// throughout so that no reader walks a list being freed.
void ReloadDriveList();

// What a device load has to tell the user. Emitted on the loading thread once
// the drive-list lock is given back.
class DeviceLoadNotices : public QObject
{
    Q_OBJECT

signals:
    // The media left out because their size could not be read (their registry names).
    void SizeMissing(const QStringList& registryNames);
};

// The one instance.
DeviceLoadNotices& LoadNotices();
