#pragma once
#include "bootable/LoginHook.h"
#include "bootable/RunningCommands.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>

class BootExecutor;

// The name the erase gives the recovery USB volume; set by the window before each build.
extern QString strNewVolumeName;

// Erases the chosen USB volume and fills it with a bootable copy of the running
// system and this program. Every step's result is checked: a failed step ends the
// build, reported by DataCopyFailed, and nothing after it runs.
class ThreadBootableTool : public QThread
{
    Q_OBJECT

public:
    explicit ThreadBootableTool(QObject* parent = nullptr);
    ~ThreadBootableTool() override;

    // Starts a build of the volume `target` on the device `device` ("disk2s1");
    // refused (false, nothing changed) while a build runs.
    bool StartThread(QString target, QString device);

    // The ids of the build's commands running now; Stop ends exactly these.
    QList<qint64> RunningCommands() const;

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
    void run() override;

private:
    bool BuildBootableVolume(BootExecutor& build);

    QMutex mutex;
    QWaitCondition condition;
    QString m_TargetName;
    QString m_Device;
    bool bStartBuild = false;
    LoginHook m_LoginHook;
    ::RunningCommands m_Running;
};
