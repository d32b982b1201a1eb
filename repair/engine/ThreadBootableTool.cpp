#include "repair/engine/ThreadBootableTool.h"

#include "bootable/BootExecutor.h"
#include "bootable/LionSteps.h"
#include "bootable/MavericksSteps.h"
#include "bootable/LeopardSteps.h"
#include "bootable/MountainLionSteps.h"
#include "bootable/SnowLeopardSteps.h"
#include "bootable/TigerSteps.h"
#include "bootable/ElCapitanSteps.h"
#include "bootable/HighSierraSteps.h"
#include "bootable/SierraSteps.h"
#include "bootable/YosemiteSteps.h"
#include "platform/ConsoleUser.h"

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
        const struct { bool ThreadBootableTool::*flag; Procedure procedure; } releases[] = {
            {&ThreadBootableTool::bLeopard, &ThreadBootableTool::DataCopyIntoMountedImageForLeopard},
            {&ThreadBootableTool::bTiger, &ThreadBootableTool::DataCopyIntoMountedImageForTiger},
            {&ThreadBootableTool::bSnowLeopard, &ThreadBootableTool::DataCopyIntoMountedImageForSnowLeopard},
            {&ThreadBootableTool::bLion, &ThreadBootableTool::DataCopyIntoMountedImageForLion},
            {&ThreadBootableTool::bMountainLion, &ThreadBootableTool::DataCopyIntoMountedImageForMountainLion},
            {&ThreadBootableTool::bMaverick, &ThreadBootableTool::DataCopyIntoMountedImageForMaverick},
            {&ThreadBootableTool::bYoseMite, &ThreadBootableTool::DataCopyIntoMountedImageForYoseMite},
            {&ThreadBootableTool::bEICaption, &ThreadBootableTool::DataCopyIntoMountedImageForEICaption},
            {&ThreadBootableTool::bSierra, &ThreadBootableTool::DataCopyIntoMountedImageForSierra},
            {&ThreadBootableTool::bHighSierra, &ThreadBootableTool::DataCopyIntoMountedImageForHighSierra},
        };
        for (const auto& r : releases) {
            if (!(this->*r.flag) || (r.flag == &ThreadBootableTool::bSierra && bEICaption))
                continue;
            (this->*r.procedure)();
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

bool ThreadBootableTool::EraseForSteps(const QList<BootStep>& steps, bool echo)
{
    BootExecutor& build = *m_pBuild;
    // The reserved items are staged before the erase, so a missing one cannot
    // leave an erased volume behind.
    if (!build.Preflight(BootExecutor::ToolsOf(steps)) || !build.PrepareStage()
        || !build.EraseTarget(tr("Erasing volume..."), echo))
        return false;
    UseNewVolumeName();
    return true;
}

void ThreadBootableTool::UseNewVolumeName()
{
    QMutexLocker name(&m_NameLock);
    m_MountedImageName = strNewVolumeName;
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

bool ThreadBootableTool::EraseForSystemCopy(const QList<BootStep>& steps, const QString& release)
{
    BootExecutor& build = *m_pBuild;
    // The login hook is set through defaults inside the build.
    if (!build.Preflight(BootExecutor::ToolsOf(steps) << QStringLiteral("defaults")) || !build.HasReserved(release)
        || !build.EraseTarget(tr("Erasing volume..."), false))
        return false;
    UseNewVolumeName();
    emit SetMaxProgress(100);
    return true;
}

void ThreadBootableTool::DataCopyIntoMountedImageForHighSierra()
{
    SystemCopyPlan plan;
    plan.bundleName = BundleName();
    // 10.13 takes its login script from the 10.12 folder.
    plan.preinstall = m_Request.supportPath + QStringLiteral("/10.12/preinstall");
    plan.consoleUser = FindConsoleUser().name;
    plan.hook = &m_LoginHook;
    const QList<BootStep> steps = HighSierraSteps(plan);
    if (EraseForSystemCopy(steps, QStringLiteral("10.12")) && m_pBuild->RunAll(steps))
        emit FinishProgress();
}

void ThreadBootableTool::DataCopyIntoMountedImageForEICaption()
{
    BootExecutor& build = *m_pBuild;
    // The support file lies beside the reserved items folder.
    const QList<BootStep> steps =
        ElCapitanSteps(BundleName(), QFileInfo(m_Request.supportPath).path() + QStringLiteral("/.SupportFile"));
    if (!build.Preflight(BootExecutor::ToolsOf(steps)) || !build.HasReserved(QStringLiteral("10.11")) || !build.PrepareStage()
        || !build.EraseTarget(tr("Erasing volume..."), false))
        return;
    UseNewVolumeName();
    emit SetMaxProgress(252);
    emit SetProgressValue(1);
    build.RunAll(steps);
}

void ThreadBootableTool::DataCopyIntoMountedImageForSierra()
{
    const QList<BootStep> steps = SierraSteps(BundleName(),
                                              m_Request.supportPath + QStringLiteral("/10.12/preinstall"),
                                              FindConsoleUser().name, &m_LoginHook);
    if (EraseForSystemCopy(steps, QStringLiteral("10.12")) && m_pBuild->RunAll(steps))
        emit FinishProgress();
}

} // namespace mendora
