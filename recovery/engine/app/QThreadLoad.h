#pragma once
#include <QMutex>
#include <QThread>

// A window's own device loader: rebuilds the drive list before the window
// shows it again. OnRefreshing() comes first (disable the controls),
// OnLoading() when the new list is ready.
class QThreadLoad : public QThread
{
    Q_OBJECT

public:
    explicit QThreadLoad(QObject* parent = nullptr);
    ~QThreadLoad() override;

    // Whether any window's loader is running now (started and not yet ended).
    static bool AnyRunning();

signals:
    void OnLoading();
    void OnRefreshing();

protected:
    void run() override;

private:
    QMutex m_mutex;
};
