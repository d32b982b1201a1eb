/*
 * Emits its signal under the mutex; destruction waits for run() to return.
 */
#include "recovery/gui/results/QConvertImageThread.h"

#include <QMutexLocker>

QConvertImageThread::~QConvertImageThread()
{
    wait();
}

void QConvertImageThread::run()
{
    QMutexLocker lock(&m_mutex);
    emit ConvertImage();
}
