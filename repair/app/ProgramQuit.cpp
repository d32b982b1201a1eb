/*
 * Tells whether repair work is still going on, and ends the program after its workers by setting
 * the stop flag and waiting for their `finished` signals instead of blocking.
 */
#include "repair/app/ProgramQuit.h"

#include "repair/app/ShellGlobals.h"
#include "repair/engine/PermissionsThread.h"
#include "repair/engine/RebuildGlobals.h"
#include "repair/engine/RebuildThread.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace mendora {

bool JobRunning()
{
    return bProcessStarted || (m_RebuildThread && m_RebuildThread->isRunning())
        || (m_PermissionsThread && m_PermissionsThread->isRunning());
}

void QuitWhenWorkersEnd(const QList<QThread*>& workers)
{
    bStopFlag = true;
    const auto quitIfIdle = [workers] {
        if (std::none_of(workers.begin(), workers.end(), [](QThread* t) { return t->isRunning(); }))
            QCoreApplication::quit();
    };
    // Connected before the test, so a worker that ends in between is still heard.
    for (QThread* worker : workers)
        QObject::connect(worker, &QThread::finished, qApp, quitIfIdle, Qt::QueuedConnection);
    // Covers workers that are already idle, and an empty list, for which `none_of` is true: no
    // `finished` signal would come to trigger the quit.
    quitIfIdle();
}

} // namespace mendora
