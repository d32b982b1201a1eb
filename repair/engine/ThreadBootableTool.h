#pragma once
#include "bootable/BootStep.h"
#include "bootable/BootableThread.h"
#include "bootable/LoginHook.h"

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

class BootExecutor;

namespace mendora {

// The name the erase gives the target volume.
extern const QString strNewVolumeName;

// Turns an external USB volume into a bootable copy of the running macOS
// release: one start method per release sets its flag, and run() calls that
// release's procedure. A build completes only if every step did; a failed
// step ends it, reported by DataCopyFailed.
class ThreadBootableTool : public BootableThread
{
    Q_OBJECT

public:
    explicit ThreadBootableTool(QObject* parent = nullptr);
    // Quitting stops a running build first.
    ~ThreadBootableTool() override;

    // Start methods: false, with nothing changed, while a build runs. The
    // request carries the program's folders, the target and its stop flag.
    bool ItemCopyInBootableImageForTiger(const BootRequest& request);
    bool ItemCopyInBootableImageForLeopard(const BootRequest& request);
    bool ItemCopyInBootableImageForSnowLeopard(const BootRequest& request);
    bool ItemCopyInBootableImageForLion(const BootRequest& request);
    bool ItemCopyInBootableImageForMountainLion(const BootRequest& request);
    bool ItemCopyInBootableImageForMaverick(const BootRequest& request);
    bool ItemCopyInBootableImageForYoseMite(const BootRequest& request);
    bool ItemCopyInBootableImageForEICaption(const BootRequest& request);
    bool ItemCopyInBootableImageForSieera(const BootRequest& request);
    bool ItemCopyInBootableImageForHighSierra(const BootRequest& request);

    using StartMethod = bool (ThreadBootableTool::*)(const BootRequest&);
    // The checks the build that `start` begins makes before it writes anything
    // (the request, the tools, the reserved folder), so that a window can make
    // them before it asks to erase: empty when the build can run here, else why not.
    QString Preflight(StartMethod start, const BootRequest& request);

    // True from the start to the end of run().
    bool ProcessStarted() const { return m_bProcessStarted; }
    // True when the last build ended by a stop request.
    bool ProcessRunning() const { return m_bProcessRunning; }
    QString MountedImageName() const;
    // The erased volume's mount point as the build checked it; empty before the erase.
    QString TargetRoot() const;

signals:
    void FinishGetAppsList();
    void SetProgressValue(uint value);
    // An item the build passed over (missing on this system, or a host secret).
    void ItemSkipped(QString item);

protected:
    void run() override;

private:
    using Flag = bool ThreadBootableTool::*;
    bool Start(const BootRequest& request, Flag flag);
    // The steps of the release procedure that `flag` selects.
    QList<BootStep> StepsFor(Flag flag, const BootRequest& request);
    QList<BootStep> ReleaseSteps(Flag flag, const BootRequest& request);
    // The request, the tools of `steps` and the release's reserved folder; false when the build cannot run.
    bool CanBuild(Flag flag, const QList<BootStep>& steps, BootExecutor& build) const;
    // Checks, stages the reserved items and erases the target for `steps`
    // (echoing the erase when `echo`); false when the build ends there.
    bool EraseForSteps(Flag flag, const QList<BootStep>& steps, bool echo = true);
    void DataCopyIntoMountedImageForTiger();
    void DataCopyIntoMountedImageForLeopard();
    void DataCopyIntoMountedImageForSnowLeopard();
    void DataCopyIntoMountedImageForMountainLion();
    void DataCopyIntoMountedImageForYoseMite();
    void DataCopyIntoMountedImageForLion();
    void DataCopyIntoMountedImageForMaverick();
    void DataCopyIntoMountedImageForEICaption();
    void DataCopyIntoMountedImageForSierra();
    void DataCopyIntoMountedImageForHighSierra();
    // Checks the tools and the release's reserved folder, erases the target and
    // sets the progress that the window measures; false when the build ends there.
    bool EraseForSystemCopy(Flag flag, const QList<BootStep>& steps);
    void UseNewVolumeName();

    QMutex mutex;
    QWaitCondition condition;
    bool bTiger = false;
    bool bLeopard = false;
    bool bSnowLeopard = false;
    bool bLion = false;
    bool bMaverick = false;
    bool bMountainLion = false;
    bool bYoseMite = false;
    bool bEICaption = false;
    bool bSierra = false;
    bool bHighSierra = false;

    BootRequest m_Request;
    mutable QMutex m_NameLock;
    QString m_MountedImageName;
    QString m_TargetRoot;
    std::atomic<bool> m_bProcessStarted{false};
    std::atomic<bool> m_bProcessRunning{false};
    LoginHook m_LoginHook;
    BootExecutor* m_pBuild = nullptr;
};

} // namespace mendora
