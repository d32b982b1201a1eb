#include "repair/engine/ThreadBootableTool.h"

#include "bootable/BootExecutor.h"
#include "bootable/StepForms.h"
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

bool ThreadBootableTool::Start(const BootRequest& request, Flag flag)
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
        m_TargetRoot.clear();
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
    // The user's own login hook, whatever the build did with it; also after a stop,
    // when it is the one thing to report.
    const bool hookBack = m_LoginHook.Restore();
    if (!hookBack)
        build.Fail(tr("The login hook of this system could not be put back."));
    if (build.Stopped()) {
        m_bProcessRunning = true;
        emit DataCopyAbort();
        if (!hookBack)
            emit DataCopyFailed(tr("The login hook of this system could not be put back."));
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

QString ThreadBootableTool::Preflight(StartMethod start, const BootRequest& request)
{
    const struct { StartMethod start; Flag flag; } methods[] = {
        {&ThreadBootableTool::ItemCopyInBootableImageForTiger, &ThreadBootableTool::bTiger},
        {&ThreadBootableTool::ItemCopyInBootableImageForLeopard, &ThreadBootableTool::bLeopard},
        {&ThreadBootableTool::ItemCopyInBootableImageForSnowLeopard, &ThreadBootableTool::bSnowLeopard},
        {&ThreadBootableTool::ItemCopyInBootableImageForLion, &ThreadBootableTool::bLion},
        {&ThreadBootableTool::ItemCopyInBootableImageForMountainLion, &ThreadBootableTool::bMountainLion},
        {&ThreadBootableTool::ItemCopyInBootableImageForMaverick, &ThreadBootableTool::bMaverick},
        {&ThreadBootableTool::ItemCopyInBootableImageForYoseMite, &ThreadBootableTool::bYoseMite},
        {&ThreadBootableTool::ItemCopyInBootableImageForEICaption, &ThreadBootableTool::bEICaption},
        {&ThreadBootableTool::ItemCopyInBootableImageForSieera, &ThreadBootableTool::bSierra},
        {&ThreadBootableTool::ItemCopyInBootableImageForHighSierra, &ThreadBootableTool::bHighSierra},
    };
    for (const auto& m : methods) {
        if (m.start != start)
            continue;
        BootRequest checked = request;
        checked.newVolumeName = strNewVolumeName;
        BootExecutor build(checked, nullptr, {});
        return CanBuild(m.flag, StepsFor(m.flag, checked), build) ? QString() : build.Failure();
    }
    return tr("No build starts this way.");
}

QString ThreadBootableTool::TargetRoot() const
{
    QMutexLocker name(&m_NameLock);
    return m_TargetRoot;
}

// 10.4 ships its own NetInfo store in its table; every later release gets the
// shipped accounts database.
QList<BootStep> ThreadBootableTool::StepsFor(Flag flag, const BootRequest& request)
{
    const QList<BootStep> steps = ReleaseSteps(flag, request);
    return flag == &ThreadBootableTool::bTiger ? steps : bootforms::WithShippedAccounts(steps);
}

QList<BootStep> ThreadBootableTool::ReleaseSteps(Flag flag, const BootRequest& request)
{
    const QString bundle = QFileInfo(request.bundlePath).fileName();
    if (flag == &ThreadBootableTool::bTiger)
        return TigerSteps(bundle);
    if (flag == &ThreadBootableTool::bLeopard)
        return LeopardSteps(bundle);
    if (flag == &ThreadBootableTool::bSnowLeopard)
        return SnowLeopardSteps(bundle);
    if (flag == &ThreadBootableTool::bLion)
        return LionSteps(bundle);
    if (flag == &ThreadBootableTool::bMountainLion)
        return MountainLionSteps(bundle);
    if (flag == &ThreadBootableTool::bMaverick)
        return MavericksSteps(bundle);
    if (flag == &ThreadBootableTool::bYoseMite)
        return YosemiteSteps(bundle);
    // The support file lies beside the reserved items folder.
    if (flag == &ThreadBootableTool::bEICaption)
        return ElCapitanSteps(bundle, QFileInfo(request.supportPath).path() + QStringLiteral("/.SupportFile"));
    // 10.13 takes its login script from the 10.12 folder.
    const QString preinstall = request.supportPath + QStringLiteral("/10.12/preinstall");
    if (flag == &ThreadBootableTool::bSierra)
        return SierraSteps(bundle, preinstall, FindConsoleUser().name, &m_LoginHook);
    SystemCopyPlan plan;
    plan.bundleName = bundle;
    plan.preinstall = preinstall;
    plan.consoleUser = FindConsoleUser().name;
    plan.hook = &m_LoginHook;
    return HighSierraSteps(plan);
}

bool ThreadBootableTool::CanBuild(Flag flag, const QList<BootStep>& steps, BootExecutor& build) const
{
    QStringList tools = BootExecutor::ToolsOf(steps);
    const bool systemCopy = flag == &ThreadBootableTool::bSierra || flag == &ThreadBootableTool::bHighSierra;
    // The login hook is set through defaults inside the build.
    if (systemCopy)
        tools << QStringLiteral("defaults");
    const QString reserved = systemCopy                                 ? QStringLiteral("10.12")
                           : flag == &ThreadBootableTool::bEICaption ? QStringLiteral("10.11")
                                                                      : QString();
    // Every check that can end a build runs here, before the erase.
    return build.Preflight(tools) && (reserved.isEmpty() || build.HasReserved(reserved)) && build.HasReservedSources(steps);
}

bool ThreadBootableTool::EraseForSteps(Flag flag, const QList<BootStep>& steps, bool echo)
{
    BootExecutor& build = *m_pBuild;
    // The reserved items are staged before the erase, so a missing one cannot
    // leave an erased volume behind.
    if (!CanBuild(flag, steps, build) || !build.PrepareStage() || !build.EraseTarget(tr("Erasing volume..."), echo))
        return false;
    UseNewVolumeName();
    return true;
}

void ThreadBootableTool::UseNewVolumeName()
{
    QMutexLocker name(&m_NameLock);
    m_MountedImageName = strNewVolumeName;
    m_TargetRoot = m_pBuild->Target();
}

void ThreadBootableTool::DataCopyIntoMountedImageForTiger()
{
    const QList<BootStep> steps = StepsFor(&ThreadBootableTool::bTiger, m_Request);
    if (EraseForSteps(&ThreadBootableTool::bTiger, steps, false))
        m_pBuild->RunAll(steps);
}

void ThreadBootableTool::DataCopyIntoMountedImageForLeopard()
{
    const QList<BootStep> steps = StepsFor(&ThreadBootableTool::bLeopard, m_Request);
    if (EraseForSteps(&ThreadBootableTool::bLeopard, steps))
        m_pBuild->RunAll(steps);
}

void ThreadBootableTool::DataCopyIntoMountedImageForSnowLeopard()
{
    const QList<BootStep> steps = StepsFor(&ThreadBootableTool::bSnowLeopard, m_Request);
    if (!EraseForSteps(&ThreadBootableTool::bSnowLeopard, steps, false))
        return;
    emit SetMaxProgress(kSnowLeopardMaxProgress);
    emit SetProgressValue(1);
    m_pBuild->RunAll(steps);
}

void ThreadBootableTool::DataCopyIntoMountedImageForMountainLion()
{
    const QList<BootStep> steps = StepsFor(&ThreadBootableTool::bMountainLion, m_Request);
    if (EraseForSteps(&ThreadBootableTool::bMountainLion, steps))
        m_pBuild->RunAll(steps);
}

void ThreadBootableTool::DataCopyIntoMountedImageForLion()
{
    const QList<BootStep> steps = StepsFor(&ThreadBootableTool::bLion, m_Request);
    if (EraseForSteps(&ThreadBootableTool::bLion, steps))
        m_pBuild->RunAll(steps);
}

void ThreadBootableTool::DataCopyIntoMountedImageForMaverick()
{
    const QList<BootStep> steps = StepsFor(&ThreadBootableTool::bMaverick, m_Request);
    if (!EraseForSteps(&ThreadBootableTool::bMaverick, steps))
        return;
    emit SetMaxProgress(kMavericksMaxProgress);
    emit SetProgressValue(1);
    m_pBuild->RunAll(steps);
}

void ThreadBootableTool::DataCopyIntoMountedImageForYoseMite()
{
    const QList<BootStep> steps = StepsFor(&ThreadBootableTool::bYoseMite, m_Request);
    if (EraseForSteps(&ThreadBootableTool::bYoseMite, steps))
        m_pBuild->RunAll(steps);
}

bool ThreadBootableTool::EraseForSystemCopy(Flag flag, const QList<BootStep>& steps)
{
    BootExecutor& build = *m_pBuild;
    // The shipped accounts database comes from the private stage.
    if (!CanBuild(flag, steps, build) || !build.PrepareStage() || !build.EraseTarget(tr("Erasing volume..."), false))
        return false;
    UseNewVolumeName();
    emit SetMaxProgress(100);
    return true;
}

void ThreadBootableTool::DataCopyIntoMountedImageForHighSierra()
{
    const QList<BootStep> steps = StepsFor(&ThreadBootableTool::bHighSierra, m_Request);
    if (EraseForSystemCopy(&ThreadBootableTool::bHighSierra, steps) && m_pBuild->RunAll(steps))
        emit FinishProgress();
}

void ThreadBootableTool::DataCopyIntoMountedImageForEICaption()
{
    const QList<BootStep> steps = StepsFor(&ThreadBootableTool::bEICaption, m_Request);
    if (!EraseForSteps(&ThreadBootableTool::bEICaption, steps, false))
        return;
    emit SetMaxProgress(252);
    emit SetProgressValue(1);
    m_pBuild->RunAll(steps);
}

void ThreadBootableTool::DataCopyIntoMountedImageForSierra()
{
    const QList<BootStep> steps = StepsFor(&ThreadBootableTool::bSierra, m_Request);
    if (EraseForSystemCopy(&ThreadBootableTool::bSierra, steps) && m_pBuild->RunAll(steps))
        emit FinishProgress();
}

} // namespace mendora
