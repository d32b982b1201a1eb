#include "recovery/engine/app/QThreadLoad.h"

#include "recovery/engine/app/DeviceLoad.h"

QThreadLoad::QThreadLoad(QObject* parent)
    : QThread(parent)
{
}

QThreadLoad::~QThreadLoad()
{
    wait();
}

void QThreadLoad::run()
{
    QMutexLocker lock(&m_mutex);
    emit OnRefreshing();
    ReloadDriveList();
    emit OnLoading();
}
