#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

// Serves the window's event loop (and the workers' blocking calls) until the
// condition holds or the limit passes; the condition's last value.
template <typename Done>
bool RunUntil(Done done, int limitMs = 180000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Outside exec() deleteLater needs this to take effect.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
}

// Serves the blocking calls of a worker thread until it has ended; whether it
// did.
inline bool RunUntilFinished(QThread* worker, int limitMs = 180000)
{
    RunUntil([&] { return worker->isFinished(); }, limitMs);
    return worker->wait(1000);
}
