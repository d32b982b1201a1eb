#pragma once
#include <QObject>
#include <QString>

#include "common/HotPlugWatcher.h"

// Turns each disk that appears or disappears into a request to reload the
// device list, unless a long operation or a screen that depends on the current
// drive list would be disturbed by it. Lives in the GUI thread; called on the
// hot-plug thread.
class DriveInsertEjectInfo : public QObject
{
    Q_OBJECT

public:
    void OnDeviceInsertEjectInfo(const QString& bsdName);
    // A refresh held back while the list was held: asked again now (it stays
    // pending if something still holds the list).
    void RunHeldRefresh();

signals:
    void OnDriveRefresh();
};

// The one instance.
DriveInsertEjectInfo& InsertEjectInfo();

// The hot-plug callbacks: a disk's medium appeared or disappeared.
void OnDiskInserted(const QString& bsdName);
void OnDiskEjected(const QString& bsdName);

// The recovery program's hot-plug thread: its reports go to the callbacks above.
class QAutoRefreshDriveThread : public HotPlugWatcher
{
public:
    explicit QAutoRefreshDriveThread(QObject* parent = nullptr)
        : HotPlugWatcher(&OnDiskInserted, &OnDiskEjected, parent)
    {
    }
};
