#pragma once
#include <QString>
#include <QThread>

#include <functional>

// The hot-plug thread: follows disks appearing and disappearing on its own
// event loop for as long as it lives, and hands each BSD name to the program's
// callbacks on that thread. The disks present at start are reported as appeared.
class HotPlugWatcher : public QThread
{
    Q_OBJECT

public:
    using DiskReport = std::function<void(const QString& bsdName)>;

    HotPlugWatcher(DiskReport appeared, DiskReport disappeared, QObject* parent = nullptr);
    ~HotPlugWatcher() override;
    // Before start(): the disks present at start are not reported, for a
    // program whose own first load lists them.
    void SkipPresentDisks() { m_reportPresent = false; }

protected:
    void run() override;

private:
    DiskReport m_appeared;
    DiskReport m_disappeared;
    bool m_reportPresent = true;
};
