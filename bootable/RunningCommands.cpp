#include "bootable/RunningCommands.h"

#include <QMutexLocker>

QList<qint64> RunningCommands::Ids() const
{
    QMutexLocker lock(&m_lock);
    return m_ids;
}

std::function<void(qint64)> RunningCommands::Recorder()
{
    return [this](qint64 pid) {
        QMutexLocker lock(&m_lock);
        if (pid)
            m_ids.append(pid);
        else
            m_ids.clear();
    };
}
