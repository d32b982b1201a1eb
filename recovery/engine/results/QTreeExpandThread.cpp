#include "recovery/engine/results/QTreeExpandThread.h"

QTreeExpandThread::~QTreeExpandThread()
{
    m_wait.wakeAll();
    wait();
}

void QTreeExpandThread::StartThread(unsigned long id)
{
    QMutexLocker lock(&m_mutex);
    m_id = id;
    if (isRunning())
        m_wait.wakeAll();
    else
        start(QThread::LowPriority);
}

void QTreeExpandThread::run()
{
    QMutexLocker lock(&m_mutex);
    emit SetExpandTree(m_id);
}
