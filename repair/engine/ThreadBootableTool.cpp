#include "repair/engine/ThreadBootableTool.h"

#include "bootable/BootExecutor.h"
#include "bootable/LionSteps.h"
#include "bootable/MavericksSteps.h"
#include "bootable/LeopardSteps.h"
#include "bootable/MountainLionSteps.h"
#include "bootable/SnowLeopardSteps.h"
#include "bootable/TigerSteps.h"
#include "bootable/YosemiteSteps.h"

#include <QFileInfo>
#include <QMutexLocker>

namespace mendora {

const QString strNewVolumeName = QStringLiteral("MendoraUSB");

ThreadBootableTool::ThreadBootableTool(QObject* parent)
    : BootableThread(parent)
{
}

ThreadBootableTool::~ThreadBootableTool()
{
    condition.wakeOne();
    StopAndWait(m_Request.stopFlag);
}

QString ThreadBootableTool::MountedImageName() const
{
    QMutexLocker lock(&m_NameLock);
    return m_MountedImageName;
}

bool ThreadBootableTool::Start(const BootRequest& request, bool ThreadBootableTool::*flag)
{
    // Refused at once: the GUI thread never waits for a build, and the running
    // build's stop flag stays as it is.
    if (isRunning())
        return false;
    QMutexLocker lock(&mutex);
    m_Request = request;
    m_Request.newVolumeName = strNewVolumeName;
    {
        QMutexLocker name(&m_NameLock);
        m_MountedImageName = request.volume;
    }
    for (bool ThreadBootableTool::*f : {&ThreadBootableTool::bTiger, &ThreadBootableTool::bLeopard,
                                        &ThreadBootableTool::bSnowLeopard, &ThreadBootableTool::bLion,
                                        &ThreadBootableTool::bMaverick, &ThreadBootableTool::bMountainLion,
                                        &ThreadBootableTool::bYoseMite, &ThreadBootableTool::bEICaption,
                                        &ThreadBootableTool::bSierra, &ThreadBootableTool::bHighSierra})
        this->*f = f == flag;
    if (m_Request.stopFlag)
        *m_Request.stopFlag = 0;
    start(QThread::LowPriority);
    return true;
}

bool ThreadBootableTool::ItemCopyInBootableImageForTiger(const BootRequest& r) { return Start(r, &ThreadBootableTool::bTiger); }
bool ThreadBootableTool::ItemCopyInBootableImageForLeopard(const BootRequest& r) { return Start(r, &ThreadBootableTool::bLeopard); }
bool ThreadBootableTool::ItemCopyInBootableImageForSnowLeopard(const BootRequest& r)
{
    return Start(r, &ThreadBootableTool::bSnowLeopard);
}
bool ThreadBootableTool::ItemCopyInBootableImageForLion(const BootRequest& r) { return Start(r, &ThreadBootableTool::bLion); }
bool ThreadBootableTool::ItemCopyInBootableImageForMountainLion(const BootRequest& r)
{
    return Start(r, &ThreadBootableTool::bMountainLion);
}
bool ThreadBootableTool::ItemCopyInBootableImageForMaverick(const BootRequest& r)
{
    return Start(r, &ThreadBootableTool::bMaverick);
}
bool ThreadBootableTool::ItemCopyInBootableImageForYoseMite(const BootRequest& r)
{
    return Start(r, &ThreadBootableTool::bYoseMite);
}
bool ThreadBootableTool::ItemCopyInBootableImageForEICaption(const BootRequest& r)
{
    return Start(r, &ThreadBootableTool::bEICaption);
}
bool ThreadBootableTool::ItemCopyInBootableImageForSieera(const BootRequest& r) { return Start(r, &ThreadBootableTool::bSierra); }
bool ThreadBootableTool::ItemCopyInBootableImageForHighSierra(const BootRequest& r)
{
    return Start(r, &ThreadBootableTool::bHighSierra);
}

void ThreadBootableTool::run()
{
    QMutexLocker lock(&mutex);
    m_bProcessStarted = true;
    m_bProcessRunning = false;
    emit DataCopyStart();
    BootExecutor build(m_Request, &m_Running,
                       {[this](const QString& text) { emit CopyInfo(text); },
                        [this](uint value) { emit SetProgressValue(value); },
                        [this](const QString& item) { emit ItemSkipped(item); }});
    m_pBuild = &build;
    if (!build.Stopped()) {
        using Procedure = void (ThreadBootableTool::*)();
        const struct { bool ThreadBootableTool::*flag; const char* release; Procedure procedure; } releases[] = {
            {&ThreadBootableTool::bLeopard, "10.5", &ThreadBootableTool::DataCopyIntoMountedImageForLeopard},
            {&ThreadBootableTool::bTiger, "10.4", &ThreadBootableTool::DataCopyIntoMountedImageForTiger},
            {&ThreadBootableTool::bSnowLeopard, "10.6", &ThreadBootableTool::DataCopyIntoMountedImageForSnowLeopard},
            {&ThreadBootableTool::bLion, "10.7", &ThreadBootableTool::DataCopyIntoMountedImageForLion},
            {&ThreadBootableTool::bMountainLion, "10.8", &ThreadBootableTool::DataCopyIntoMountedImageForMountainLion},
            {&ThreadBootableTool::bMaverick, "10.9", &ThreadBootableTool::DataCopyIntoMountedImageForMaverick},
            {&ThreadBootableTool::bYoseMite, "10.10", &ThreadBootableTool::DataCopyIntoMountedImageForYoseMite},
            {&ThreadBootableTool::bEICaption, "10.11", nullptr},
            {&ThreadBootableTool::bSierra, "10.12", nullptr},
            {&ThreadBootableTool::bHighSierra, "10.13", nullptr},
        };
        for (const auto& r : releases) {
            if (!(this->*r.flag) || (r.flag == &ThreadBootableTool::bSierra && bEICaption))
                continue;
            if (r.procedure)
                (this->*r.procedure)();
            else
                NotBuiltYet(QLatin1String(r.release));
        }
    }
    // The user's own login hook, whatever the build did with it.
    if (!m_LoginHook.Restore())
        build.Fail(tr("The login hook of this system could not be put back."));
    if (build.Stopped()) {
        m_bProcessRunning = true;
        emit DataCopyAbort();
    } else if (!build.Failure().isEmpty()) {
        emit DataCopyFailed(build.Failure());
    } else {
        m_bProcessRunning = false;
        emit DataCopyFinish();
        emit SuccessfullyBuildDMG();
    }
    m_pBuild = nullptr;
    if (m_Request.stopFlag)
        *m_Request.stopFlag = 0;
    m_bProcessStarted = false;
}

void ThreadBootableTool::NotBuiltYet(const QString& release)
{
    m_pBuild->Fail(tr("A bootable volume of macOS %1 cannot be built yet; nothing was erased.").arg(release));
}

bool ThreadBootableTool::EraseForSteps(const QList<BootStep>& steps, bool echo)
{
    BootExecutor& build = *m_pBuild;
    // The reserved items are staged before the erase, so a missing one cannot
    // leave an erased volume behind.
    if (!build.Preflight(BootExecutor::ToolsOf(steps)) || !build.PrepareStage()
        || !build.EraseTarget(tr("Erasing volume..."), echo))
        return false;
    QMutexLocker name(&m_NameLock);
    m_MountedImageName = strNewVolumeName;
    return true;
}

QString ThreadBootableTool::BundleName() const
{
    return QFileInfo(m_Request.bundlePath).fileName();
}

void ThreadBootableTool::DataCopyIntoMountedImageForTiger()
{
    const QList<BootStep> steps = TigerSteps(BundleName());
    if (EraseForSteps(steps, false))
        m_pBuild->RunAll(steps);
}

void ThreadBootableTool::DataCopyIntoMountedImageForLeopard()
{
    const QList<BootStep> steps = LeopardSteps(BundleName());
    if (EraseForSteps(steps))
        m_pBuild->RunAll(steps);
}

void ThreadBootableTool::DataCopyIntoMountedImageForSnowLeopard()
{
    const QList<BootStep> steps = SnowLeopardSteps(BundleName());
    if (!EraseForSteps(steps, false))
        return;
    emit SetMaxProgress(kSnowLeopardMaxProgress);
    emit SetProgressValue(1);
    m_pBuild->RunAll(steps);
}

void ThreadBootableTool::DataCopyIntoMountedImageForMountainLion()
{
    const QList<BootStep> steps = MountainLionSteps(BundleName());
    if (EraseForSteps(steps))
        m_pBuild->RunAll(steps);
}

void ThreadBootableTool::DataCopyIntoMountedImageForLion()
{
    const QList<BootStep> steps = LionSteps(BundleName());
    if (EraseForSteps(steps))
        m_pBuild->RunAll(steps);
}

void ThreadBootableTool::DataCopyIntoMountedImageForMaverick()
{
    const QList<BootStep> steps = MavericksSteps(BundleName());
    if (!EraseForSteps(steps))
        return;
    emit SetMaxProgress(kMavericksMaxProgress);
    emit SetProgressValue(1);
    m_pBuild->RunAll(steps);
}

void ThreadBootableTool::DataCopyIntoMountedImageForYoseMite()
{
    const QList<BootStep> steps = YosemiteSteps(BundleName());
    if (EraseForSteps(steps))
        m_pBuild->RunAll(steps);
}

} // namespace mendora
