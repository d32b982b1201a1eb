#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>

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
