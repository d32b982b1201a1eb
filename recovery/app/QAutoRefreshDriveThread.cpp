#include "recovery/app/QAutoRefreshDriveThread.h"

#include "platform/DiskMonitor.h"
#include "recovery/app/DriveInsertEjectInfo.h"

QAutoRefreshDriveThread::QAutoRefreshDriveThread(QObject* parent)
    : QThread(parent)
{
}

QAutoRefreshDriveThread::~QAutoRefreshDriveThread()
{
    quit();
    wait();
}

void QAutoRefreshDriveThread::run()
{
    GetDriveIfInsertedtEjectedInfo();
}

// The disks present now are reported first, as appeared; the monitor then
// reports each change until the thread's loop is quit.
void QAutoRefreshDriveThread::GetDriveIfInsertedtEjectedInfo()
{
    DiskMonitor monitor;
    connect(&monitor, &DiskMonitor::DiskAppeared, &monitor, &OnDiskInserted, Qt::DirectConnection);
    connect(&monitor, &DiskMonitor::DiskDisappeared, &monitor, &OnDiskEjected, Qt::DirectConnection);
    if (!monitor.Start()) {
        qWarning("Disks attached or removed will not be noticed: %s", qPrintable(monitor.Error()));
        return;
    }
    exec();
}
