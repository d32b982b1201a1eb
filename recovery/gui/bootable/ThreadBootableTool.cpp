#include "recovery/gui/bootable/ThreadBootableTool.h"

#include "bootable/BootExecutor.h"
#include "bootable/HighSierraSteps.h"
#include "platform/ConsoleUser.h"
#include "recovery/engine/app/GlobalApp.h"
#include "common/BundleLayout.h"

#include <QFileInfo>
#include <QMutexLocker>

QString strNewVolumeName = QStringLiteral("QVRLTBootableUSB");

namespace {

// Every tool the build runs, checked before the erase.
const QStringList kBuildTools = {QStringLiteral("diskutil"), QStringLiteral("vsdbutil"), QStringLiteral("defaults"),
                                 QStringLiteral("rsync"), QStringLiteral("ditto"),
                                 QStringLiteral("bless"), QStringLiteral("update_dyld_shared_cache")};

} // namespace

ThreadBootableTool::ThreadBootableTool(QObject* parent)
    : BootableThread(parent)
{
}

ThreadBootableTool::~ThreadBootableTool()
{
    // Quitting stops a build first: its commands end and it returns at its next check.
    condition.wakeOne();
    StopAndWait(&App().bStopFlag);
}

bool ThreadBootableTool::StartThread(QString target, QString device)
{
    // The GUI thread never waits for a running build's lock, and a second
    // request leaves the running build alone.
    if (isRunning())
        return false;
    QMutexLocker lock(&mutex);
    m_TargetName = target;
    m_Device = device;
    bStartBuild = true;
    start(QThread::LowPriority);
    return true;
}

void ThreadBootableTool::run()
{
    QMutexLocker lock(&mutex);
    GlobalApp& app = App();
    app.bBusy = 1;
    BootRequest request;
    request.systemRoot = app.strSystemRoot;
    request.bundlePath = app.strBundlePath;
    request.supportPath = app.strBootSupportPath;
    request.volume = m_TargetName;
    request.deviceIdentifier = m_Device;
    request.newVolumeName = strNewVolumeName;
    request.stopFlag = &app.bStopFlag;
    // Every item this build copies besides the system tree is one the volume needs to start.
    BootExecutor build(request, &m_Running,
                       {[this](const QString& text) { emit CopyInfo(text); }, {},
                        [&build](const QString& item) { build.Fail(tr("The USB volume cannot be built without %1").arg(item)); }});
    emit DataCopyStart();
    bool built = true;
    if (!build.Stopped() && bStartBuild)
        built = build.Preflight(kBuildTools) && BuildBootableVolume(build);
    if (!m_LoginHook.Restore() && built)
        built = build.Fail(tr("The login hook of this system could not be put back."));
    if (build.Stopped()) {
        emit DataCopyAbort();
    } else if (!built) {
        emit DataCopyFailed(build.Failure());
    } else {
        emit DataCopyFinish();
        emit SuccessfullyBuildDMG();
    }
    app.bStopFlag = 0;
    app.bBusy = 0;
}

bool ThreadBootableTool::BuildBootableVolume(BootExecutor& build)
{
    const BootRequest& request = build.Request();
    SystemCopyPlan plan;
    plan.build = SystemCopyBuild::RecoveryUsb;
    plan.bundleName = QFileInfo(request.bundlePath).fileName();
    plan.preinstall = request.supportPath + QStringLiteral("/preinstall");
    plan.consoleUser = FindConsoleUser().name;
    plan.hook = &m_LoginHook;
    plan.markers = {{QLatin1String(kBootEncIndexList), QStringLiteral("EncIndex"), QLatin1String(kBootEncIndex)},
                    {QLatin1String(kBootDiskLevelList), QStringLiteral("DiskLevel"), QLatin1String(kBootDiskLevel)}};
    // Everything after the erase writes under the target: it must be the erased volume.
    if (!build.EraseTarget(tr("Erasing volume..."), false))
        return false;
    m_TargetName = request.newVolumeName;
    emit SetMaxProgress(100);
    if (!build.RunAll(HighSierraSteps(plan)))
        return false;
    emit FinishProgress();
    return true;
}
