#pragma once
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>

#include <functional>

struct Drive;

namespace mendora {

// A volume the bootable panel may offer: its list text, device, mount point
// (empty when not mounted) and size in bytes.
struct BootableVolume {
    QString text;
    QString bsdName;
    QString mountPoint;
    qint64 size = 0;
};

// The bootable panel's loader: rebuilds the program's drive list and asks the
// system about what the panel will show (the volumes' mount points, the
// running release) on its own thread, so that no tool runs on the GUI thread.
class BootableDevicesLoad : public QThread
{
    Q_OBJECT

public:
    // Gathers the volumes to offer; their mount points are looked up after it.
    using Load = std::function<QList<BootableVolume>()>;

    // Loads with RepairVolumes() until SetLoad() hands another load.
    explicit BootableDevicesLoad(QObject* parent = nullptr);
    // A load in progress is finished, not cut short.
    ~BootableDevicesLoad() override;

    // Takes effect from the next load; tests hand one that leaves the program's drive list alone.
    void SetLoad(Load load);
    // The program's own load: the repair discovery rebuilds the drive list, then its volumes are picked.
    static QList<BootableVolume> RepairVolumes();

    // What the last load found.
    QList<BootableVolume> Volumes() const;
    QString Release() const;

    // The volumes of external drives in list order, "Recovery HD" and free areas
    // left out; for the program's list the caller holds its lock. Mount points are not filled.
    static QList<BootableVolume> ListedVolumes(const Drive* head);

signals:
    void OnLoadingDevices();

protected:
    void run() override;

private:
    QMutex mutex;
    mutable QMutex m_ResultLock;
    Load m_load;
    QList<BootableVolume> m_Volumes;
    QString m_Release;
};

} // namespace mendora
