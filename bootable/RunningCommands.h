#pragma once
#include <QList>
#include <QMutex>

#include <functional>

// The ids of the commands a build runs now, kept for the window's Stop, which
// ends exactly these and never a process found by name.
class RunningCommands
{
public:
    QList<qint64> Ids() const;
    // What RunTool's onRunning calls: an id when a command starts, 0 when it ended.
    std::function<void(qint64)> Recorder();

private:
    mutable QMutex m_lock;
    QList<qint64> m_ids;
};
