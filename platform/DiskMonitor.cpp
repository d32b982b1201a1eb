#include "platform/DiskMonitor.h"

#include <QFileInfo>
#include <QSocketNotifier>

#include <libudev.h>

DiskMediaSet::Edge DiskMediaSet::Update(const QString& name, const QString& action, quint64 sizeSectors)
{
    const bool hasMedium = action != QLatin1String("remove") && sizeSectors > 0;
    if (hasMedium == m_present.contains(name))
        return Edge::None;
    if (hasMedium) {
        m_present.insert(name);
        return Edge::Appeared;
    }
    m_present.remove(name);
    return Edge::Disappeared;
}

DiskMonitor::DiskMonitor(QObject* parent)
    : QObject(parent)
{
}

DiskMonitor::~DiskMonitor()
{
    delete m_notifier;
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_udev)
        udev_unref(m_udev);
}

bool DiskMonitor::Start(bool reportPresent)
{
    m_udev = udev_new();
    if (!m_udev) {
        m_error = QStringLiteral("cannot open udev");
        return false;
    }
    // Without a udev daemon (containers, minimal systems) its events never
    // come; the kernel's own reports carry what is needed here.
    const bool daemon = QFileInfo::exists(QStringLiteral("/run/udev/control"));
    m_monitor = udev_monitor_new_from_netlink(m_udev, daemon ? "udev" : "kernel");
    if (!m_monitor || udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "block", "disk") < 0 ||
        udev_monitor_enable_receiving(m_monitor) < 0) {
        m_error = QStringLiteral("cannot listen to the kernel's disk events");
        return false;
    }
    m_notifier = new QSocketNotifier(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read);
    connect(m_notifier, &QSocketNotifier::activated, this, &DiskMonitor::OnMonitorReadable);
    // Listening first, then listing: a disk attached in between is reported
    // once, by whichever comes first.
    ReportPresentDisks(reportPresent);
    return true;
}

void DiskMonitor::ReportPresentDisks(bool report)
{
    udev_enumerate* list = udev_enumerate_new(m_udev);
    if (!list)
        return;
    udev_enumerate_add_match_subsystem(list, "block");
    udev_enumerate_scan_devices(list);
    udev_list_entry* entry;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(list))
    {
        udev_device* device = udev_device_new_from_syspath(m_udev, udev_list_entry_get_name(entry));
        if (!device)
            continue;
        if (qstrcmp(udev_device_get_devtype(device), "disk") == 0)
            Report(device, QStringLiteral("add"), report);
        udev_device_unref(device);
    }
    udev_enumerate_unref(list);
}

void DiskMonitor::OnMonitorReadable()
{
    while (udev_device* device = udev_monitor_receive_device(m_monitor)) {
        Report(device, QString::fromLatin1(udev_device_get_action(device)), true);
        udev_device_unref(device);
    }
}

void DiskMonitor::Report(udev_device* device, const QString& action, bool report)
{
    const QString name = QString::fromLatin1(udev_device_get_sysname(device));
    const quint64 size = QByteArray(udev_device_get_sysattr_value(device, "size")).toULongLong();
    const DiskMediaSet::Edge edge = m_media.Update(name, action, size);
    if (!report)
        return;
    switch (edge) {
    case DiskMediaSet::Edge::Appeared:
        emit DiskAppeared(name);
        break;
    case DiskMediaSet::Edge::Disappeared:
        emit DiskDisappeared(name);
        break;
    case DiskMediaSet::Edge::None:
        break;
    }
}
