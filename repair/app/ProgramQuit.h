#pragma once
#include <QList>

class QThread;

namespace mendora {

// A job runs, or a stopped worker has not yet sent its `finished`: closing,
// Back and Next wait for it.
bool JobRunning();

// Quits the event loop once none of `workers` runs: the GUI thread never waits
// for a worker, and no worker is cut off mid-step.
void QuitWhenWorkersEnd(const QList<QThread*>& workers);

} // namespace mendora
