#include "recovery/engine/app/QThreadLoad.h"

#include "recovery/engine/app/DeviceLoad.h"

#include <QSet>

namespace {

QMutex gLoadersLock;

// Never destroyed: a window may outlive the statics at exit.
QSet<const QThreadLoad*>& Loaders()
{
    static auto* loaders = new QSet<const QThreadLoad*>;
    return *loaders;
}

} // namespace

QThreadLoad::QThreadLoad(QObject* parent)
    : QThread(parent)
{
    QMutexLocker lock(&gLoadersLock);
    Loaders().insert(this);
}

QThreadLoad::~QThreadLoad()
{
    wait();
    QMutexLocker lock(&gLoadersLock);
    Loaders().remove(this);
}

bool QThreadLoad::AnyRunning()
{
    QMutexLocker lock(&gLoadersLock);
    for (const QThreadLoad* loader : Loaders())
        if (loader->isRunning())
            return true;
    return false;
}

void QThreadLoad::run()
{
    QMutexLocker lock(&m_mutex);
    emit OnRefreshing();
    ReloadDriveList();
    emit OnLoading();
}
