#include "recovery/engine/results/QFilterThread.h"

QFilterThread::~QFilterThread()
{
    m_wait.wakeAll();
    wait();
}

void QFilterThread::run()
{
    emit OnTreeFilterStart();
}
