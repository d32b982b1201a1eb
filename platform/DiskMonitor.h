#pragma once
#include <QObject>
#include <QSet>
#include <QString>

class QSocketNotifier;
struct udev;
struct udev_device;
struct udev_monitor;

// Which whole disks hold a medium. The kernel reports a disk on add, remove and
// every change (a loop device attached or detached, a card inserted, a partition
// table re-read); only the edges where a medium comes or goes count.
class DiskMediaSet
{
public:
    enum class Edge { None, Appeared, Disappeared };

    Edge Update(const QString& name, const QString& action, quint64 sizeSectors);

private:
    QSet<QString> m_present;
};

// Reports whole disks as their media appear and disappear, from a udev monitor
// read on the thread that calls Start(). Disks present at Start() are reported
// as appeared, so a listener needs no separate first scan, unless the listener
// has made that scan itself (`reportPresent` false).
class DiskMonitor : public QObject
{
    Q_OBJECT

public:
    explicit DiskMonitor(QObject* parent = nullptr);
    ~DiskMonitor() override;

    // False, with the reason in Error(), when no monitor could be opened.
    bool Start(bool reportPresent = true);
    QString Error() const { return m_error; }

signals:
    void DiskAppeared(const QString& name);
    void DiskDisappeared(const QString& name);

private:
    void ReportPresentDisks(bool report);
    void OnMonitorReadable();
    void Report(udev_device* device, const QString& action, bool report);

    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    DiskMediaSet m_media;
    QString m_error;
};
