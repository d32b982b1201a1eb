#include "common/DeviceLoadGate.h"

bool DeviceLoadGate::BeginLoad()
{
    QMutexLocker lock(&m_lock);
    if (m_loading) {
        m_reloadPending = true;
        return false;
    }
    m_loading = true;
    return true;
}

bool DeviceLoadGate::EndLoad()
{
    QMutexLocker lock(&m_lock);
    const bool again = m_reloadPending;
    m_reloadPending = false;
    m_loading = again;
    return again;
}

void DeviceLoadGate::ReadingStarts()
{
    QMutexLocker lock(&m_lock);
    m_reloadPending = false;
}

bool DeviceLoadGate::IsLoading() const
{
    QMutexLocker lock(&m_lock);
    return m_loading;
}

bool DeviceLoadGate::IsReloadPending() const
{
    QMutexLocker lock(&m_lock);
    return m_reloadPending;
}

DeviceLoadGate& DeviceLoads()
{
    static DeviceLoadGate gate;
    return gate;
}
