#pragma once
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

// Carries a folder-expansion request from a scan thread to the window.
class QTreeExpandThread : public QThread
{
    Q_OBJECT

public:
    QTreeExpandThread() = default;
    ~QTreeExpandThread() override;

    // Callable from any thread; a request made while a run is pending replaces its id.
    void StartThread(unsigned long id);

signals:
    void SetExpandTree(unsigned long id);

protected:
    void run() override;

private:
    QMutex m_mutex;
    QWaitCondition m_wait;
    unsigned long m_id = 0;
};
