#pragma once
#include <QThread>

// The hot-plug thread: follows disks appearing and disappearing on its own
// event loop for as long as it lives.
class QAutoRefreshDriveThread : public QThread
{
    Q_OBJECT

public:
    explicit QAutoRefreshDriveThread(QObject* parent = nullptr);
    ~QAutoRefreshDriveThread() override;

protected:
    void run() override;

private:
    void GetDriveIfInsertedtEjectedInfo();
};
