/*
 * Runs the stamping and gathering of each request on a worker thread of its own and hands the
 * result back by signal.
 */
#include "repair/engine/VolumeDetailsReader.h"

#include <QThread>

#include <memory>

void VolumeDetailsReader::Read(const VolumeDetailsQuery& query, const DetailsVariant& variant)
{
    auto details = std::make_shared<VolumeDetails>();
    QThread* worker = QThread::create([query, variant, details] {
        VolumeDetailsQuery stamped = query;
        StampChosenVolume(&stamped);
        *details = GatherVolumeDetails(stamped, variant);
    });
    // The worker has stopped writing to the shared result by now, so reading it needs no lock.
    connect(worker, &QThread::finished, this, [this, details] { emit DetailsRead(*details); });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start(QThread::LowPriority);
}
