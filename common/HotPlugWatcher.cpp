#include "common/HotPlugWatcher.h"

#include "platform/DiskMonitor.h"

#include <utility>

HotPlugWatcher::HotPlugWatcher(DiskReport appeared, DiskReport disappeared, QObject* parent)
    : QThread(parent), m_appeared(std::move(appeared)), m_disappeared(std::move(disappeared))
{
}

HotPlugWatcher::~HotPlugWatcher()
{
    quit();
    wait();
}

void HotPlugWatcher::run()
{
    DiskMonitor monitor;
    connect(&monitor, &DiskMonitor::DiskAppeared, &monitor, m_appeared, Qt::DirectConnection);
    connect(&monitor, &DiskMonitor::DiskDisappeared, &monitor, m_disappeared, Qt::DirectConnection);
    if (!monitor.Start(m_reportPresent)) {
        qWarning("Disks attached or removed will not be noticed: %s", qPrintable(monitor.Error()));
        return;
    }
    exec();
}
