#pragma once
#include <QMutex>
#include <QThread>

// Defers a thumbnail pass of the icon view: its run only emits ConvertImage,
// which reaches the window through the GUI thread's event queue, so the pass
// starts after the event now being handled.
class QConvertImageThread : public QThread
{
    Q_OBJECT

public:
    QConvertImageThread() = default;
    ~QConvertImageThread() override;

signals:
    void ConvertImage();

protected:
    void run() override;

private:
    QMutex m_mutex;
};
