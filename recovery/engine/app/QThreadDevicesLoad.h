#pragma once
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

// The splash's device loader: start-up and every hot-plug refresh.
class QThreadDevicesLoad : public QThread
{
    Q_OBJECT

public:
    explicit QThreadDevicesLoad(QObject* parent = nullptr);
    ~QThreadDevicesLoad() override;

    // The pause before a hot-plug reload lets a disk that just appeared settle;
    // the first load reads the disks as they are.
    int m_settleMs = 2000;

signals:
    void OnLoadingDevices();

public slots:
    void OnDriveLoad();

protected:
    void run() override;

private:
    QMutex m_mutex;
    QWaitCondition m_wait;
    int m_loadsDone = 0; // the loader's own: runs do not overlap
};
