#pragma once
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

// Starts the filtering of the results: its run hands the work to the window.
class QFilterThread : public QThread
{
    Q_OBJECT

public:
    QFilterThread() = default;
    ~QFilterThread() override;

signals:
    void OnTreeFilterStart();
    void OnTreeFilterFinish();

protected:
    void run() override;

private:
    QMutex m_mutex;
    QWaitCondition m_wait;
};
