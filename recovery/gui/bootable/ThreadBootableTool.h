#pragma once
#include "bootable/BootableThread.h"
#include "bootable/LoginHook.h"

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
class ThreadBootableTool : public BootableThread
{
    Q_OBJECT

public:
    explicit ThreadBootableTool(QObject* parent = nullptr);
    ~ThreadBootableTool() override;

    // Starts a build of the volume `target` on the device `device` ("disk2s1");
    // refused (false, nothing changed) while a build runs.
    bool StartThread(QString target, QString device);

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
};
