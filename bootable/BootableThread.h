#pragma once
#include "bootable/RunningCommands.h"

#include <QList>
#include <QString>
#include <QThread>

#include <atomic>

// What the bootable build threads of both programs share: the signals their
// windows follow, the commands a build runs now, and stopping a build when the
// thread goes away.
class BootableThread : public QThread
{
    Q_OBJECT

public:
    explicit BootableThread(QObject* parent = nullptr);

    // The ids of the build's commands running now; a stop ends exactly these.
    QList<qint64> RunningCommands() const { return m_Running.Ids(); }
    // What RunTool's onRunning takes to count a command as the build's own.
    std::function<void(qint64)> RunningRecorder() { return m_Running.Recorder(); }

signals:
    void CopyInfo(QString text);
    void DataCopyStart();
    void DataCopyFinish();
    void DataCopyAbort();
    void SuccessfullyBuildDMG();
    void SetMaxProgress(uint maximum);
    void FinishProgress();
    // A step failed: the build ended there, with the reason for the user.
    void DataCopyFailed(QString reason);

protected:
    // For the destructors: a running build is asked to stop through `stopFlag`,
    // its commands are ended, and the thread is waited for.
    void StopAndWait(std::atomic<quint8>* stopFlag);

    ::RunningCommands m_Running;
};
