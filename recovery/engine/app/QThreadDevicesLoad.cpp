#include "recovery/engine/app/QThreadDevicesLoad.h"

#include "recovery/engine/app/DeviceLoad.h"
#include "common/DeviceLoadGate.h"

QThreadDevicesLoad::QThreadDevicesLoad(QObject* parent)
    : QThread(parent)
{
}

QThreadDevicesLoad::~QThreadDevicesLoad()
{
    m_wait.wakeOne();
    wait();
}

void QThreadDevicesLoad::OnDriveLoad()
{
}

void QThreadDevicesLoad::run()
{
    QMutexLocker lock(&m_mutex);
    if (m_loadsDone++ > 0)
        msleep(m_settleMs);
    // Refreshes that arrived before the disks are read are answered by this load.
    DeviceLoads().ReadingStarts();
    ReloadDriveList();
    emit OnLoadingDevices();
}
