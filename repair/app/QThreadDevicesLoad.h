#pragma once
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

struct Drive;
class DeviceLoadGate;

namespace mendora {

// The repair program's device loader: the first load and every hot-plug reload.
class QThreadDevicesLoad : public QThread
{
    Q_OBJECT

public:
    using Load = std::function<void()>;

    // `load` rebuilds the drive list, the program's own when empty; `gate` is
    // told when the disks are read. Every load first lets the disks settle for `settleMs`.
    QThreadDevicesLoad(Load load, DeviceLoadGate* gate, int settleMs, QObject* parent = nullptr);
    ~QThreadDevicesLoad() override;

    // A volume counts as removable when "diskutil info" says "Ejectable: Yes".
    static bool IfRemovableMedia(const Drive& volume);
    static bool IsEjectable(const QString& diskInfo);
    // Sets the removable flag of every volume of the drive list; the caller holds its lock.
    static void CheckForRemovalMedia();

signals:
    void OnLoadingDevices();
    void StartLoadingDevices();
    // The registry names of the media whose properties the load could not read.
    void MediaWithoutProperties(const QStringList& registryNames);

protected:
    void run() override;

private:
    QMutex m_mutex;
    Load m_load;
    DeviceLoadGate* m_gate;
    const int m_settleMs;
};

// One load of the repair program's drive list, under the drive-list lock.
void ReloadRepairDriveList();

} // namespace mendora
