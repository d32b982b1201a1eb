#include "repair/engine/ThreadBootableTool.h"

#include "bootable/BootExecutor.h"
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
        const struct { bool ThreadBootableTool::*flag; const char* release; } releases[] = {
            {&ThreadBootableTool::bLeopard, "10.5"},       {&ThreadBootableTool::bTiger, "10.4"},
            {&ThreadBootableTool::bSnowLeopard, "10.6"},   {&ThreadBootableTool::bLion, "10.7"},
            {&ThreadBootableTool::bMountainLion, "10.8"},  {&ThreadBootableTool::bMaverick, "10.9"},
            {&ThreadBootableTool::bYoseMite, "10.10"},     {&ThreadBootableTool::bEICaption, "10.11"},
            {&ThreadBootableTool::bSierra, "10.12"},       {&ThreadBootableTool::bHighSierra, "10.13"},
        };
        for (const auto& r : releases) {
            if (!(this->*r.flag) || (r.flag == &ThreadBootableTool::bSierra && bEICaption))
                continue;
            if (r.flag == &ThreadBootableTool::bYoseMite)
                DataCopyIntoMountedImageForYoseMite();
            else if (r.flag == &ThreadBootableTool::bEICaption)
                DataCopyIntoMountedImageForEICaption();
            else if (r.flag == &ThreadBootableTool::bSierra)
                DataCopyIntoMountedImageForSierra();
            else if (r.flag == &ThreadBootableTool::bHighSierra)
                DataCopyIntoMountedImageForHighSierra();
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

void ThreadBootableTool::DataCopyIntoMountedImageForYoseMite()
{
    BootExecutor& build = *m_pBuild;
    const QList<BootStep> steps = YosemiteSteps(QFileInfo(m_Request.bundlePath).fileName());
    // The reserved items are staged before the erase, so a missing one cannot
    // leave an erased volume behind.
    if (!build.Preflight(BootExecutor::ToolsOf(steps)) || !build.PrepareStage()
        || !build.EraseTarget(tr("Erasing volume..."), true))
        return;
    {
        QMutexLocker name(&m_NameLock);
        m_MountedImageName = strNewVolumeName;
    }
    build.RunAll(steps);
}

bool ThreadBootableTool::EraseForSystemCopy(const QList<BootStep>& steps, const QString& release)
{
    BootExecutor& build = *m_pBuild;
    // The login hook is set through defaults inside the build.
    if (!build.Preflight(BootExecutor::ToolsOf(steps) << QStringLiteral("defaults")) || !build.HasReserved(release)
        || !build.EraseTarget(tr("Erasing volume..."), false))
        return false;
    {
        QMutexLocker name(&m_NameLock);
        m_MountedImageName = strNewVolumeName;
    }
    emit SetMaxProgress(100);
    return true;
}

void ThreadBootableTool::DataCopyIntoMountedImageForHighSierra()
{
    SystemCopyPlan plan;
    plan.bundleName = QFileInfo(m_Request.bundlePath).fileName();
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
    const QList<BootStep> steps = ElCapitanSteps(QFileInfo(m_Request.bundlePath).fileName(),
                                                 QFileInfo(m_Request.supportPath).path() + QStringLiteral("/.SupportFile"));
    if (!build.Preflight(BootExecutor::ToolsOf(steps)) || !build.HasReserved(QStringLiteral("10.11")) || !build.PrepareStage()
        || !build.EraseTarget(tr("Erasing volume..."), false))
        return;
    {
        QMutexLocker name(&m_NameLock);
        m_MountedImageName = strNewVolumeName;
    }
    emit SetMaxProgress(252);
    emit SetProgressValue(1);
    build.RunAll(steps);
}

void ThreadBootableTool::DataCopyIntoMountedImageForSierra()
{
    const QList<BootStep> steps = SierraSteps(QFileInfo(m_Request.bundlePath).fileName(),
                                              m_Request.supportPath + QStringLiteral("/10.12/preinstall"),
                                              FindConsoleUser().name, &m_LoginHook);
    if (EraseForSystemCopy(steps, QStringLiteral("10.12")) && m_pBuild->RunAll(steps))
        emit FinishProgress();
}

} // namespace mendora
