#pragma once
#include <QObject>
#include <QString>

namespace mendora {

// Hands each hot-plug report from the watcher's thread to the GUI thread.
class DriveInsertEjectInfo : public QObject
{
    Q_OBJECT

public:
    // A disk was attached or removed: emits OnDriveRefresh on every call.
    void OnDeviceInsertEjectInfo(const QString& bsdName);

signals:
    void OnDriveRefresh();
};

DriveInsertEjectInfo& InsertEjectInfo();

} // namespace mendora
