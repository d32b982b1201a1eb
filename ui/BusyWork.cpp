#include "ui/BusyWork.h"

#include <QApplication>
#include <QEventLoop>
#include <QThread>
#include <QWidget>

#include <memory>

void RunBusy(QWidget* busy, const std::function<void()>& job)
{
    std::unique_ptr<QThread> worker(QThread::create(job));
    QEventLoop wait;
    QObject::connect(worker.get(), &QThread::finished, &wait, &QEventLoop::quit);
    const bool enabled = busy && busy->isEnabled();
    if (busy)
        busy->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    worker->start();
    wait.exec();
    worker->wait();
    QApplication::restoreOverrideCursor();
    if (busy)
        busy->setEnabled(enabled);
}
