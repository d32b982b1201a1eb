#include "recovery/bootable/ThreadBootableTool.h"

#include "bootable/BootExecutor.h"
#include "bootable/BootableCopyRules.h"
#include "common/SafeName.h"
#include "platform/ConsoleUser.h"
#include "recovery/app/GlobalApp.h"
#include "recovery/app/StartUp.h"

#include <QFileInfo>
#include <QMutexLocker>

QString strNewVolumeName = QStringLiteral("QVRLTBootableUSB");

namespace {

// Every tool the build runs, checked before the erase.
const QStringList kBuildTools = {QStringLiteral("diskutil"), QStringLiteral("vsdbutil"), QStringLiteral("defaults"),
                                 QStringLiteral("rsync"), QStringLiteral("ditto"), QStringLiteral("launchctl"),
                                 QStringLiteral("bless"), QStringLiteral("update_dyld_shared_cache")};

BootStep Step(const char* tool, const QStringList& args)
{
    return ToolStep(QLatin1String(tool), args);
}

BootStep Bless()
{
    const QString target = QLatin1String(kTargetRoot);
    return Step("bless", {QStringLiteral("--folder"), target + QStringLiteral("/System/Library/CoreServices"),
                          QStringLiteral("--bootefi"), target + QStringLiteral("/System/Library/CoreServices/boot.efi"),
                          QStringLiteral("--bootinfo"), target + QStringLiteral("/usr/standalone/ppc/bootx.bootinfo")});
}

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
    const QString target = QLatin1String(kTargetRoot), system = QLatin1String(kSystemRoot);
    // Everything after the erase writes under the target: it must be the erased volume.
    if (!build.EraseTarget(tr("Erasing volume..."), false))
        return false;
    m_TargetName = request.newVolumeName;
    emit SetMaxProgress(100);

    if (!build.RunAll({Step("vsdbutil", {QStringLiteral("-a"), target}),
                       Step("diskutil", {QStringLiteral("enableOwnership"), target})}))
        return false;
    QString error;
    if (!m_LoginHook.Replace(QStringLiteral("/preinstall"), &error))
        return build.Fail(tr("The login hook could not be set: %1").arg(error));
    if (!build.WriteSizedFile(QStringLiteral("/.CorvanebootFile"), 1024) || !build.MakeFolders({QStringLiteral("/Applications"), QStringLiteral("/var/tmp"),
                            QStringLiteral("/Library/Updates"), QStringLiteral("/private/tmp")}))
        return false;

    emit CopyInfo(tr("Copying items. Please wait..."));
    if (!build.Run(Step("rsync", SystemCopyArguments(request.systemRoot, target))))
        return false;
    if (!build.MakeFolders({QStringLiteral("/private/var/agentx"), QStringLiteral("/private/var/audit"),
                            QStringLiteral("/private/var/backups"), QStringLiteral("/private/var/empty"),
                            QStringLiteral("/private/var/folders"), QStringLiteral("/private/var/install"),
                            QStringLiteral("/private/var/jabberd"), QStringLiteral("/private/var/log"),
                            QStringLiteral("/private/var/netboot")}))
        return false;

    emit CopyInfo(tr("Copying items. Please wait..."));
    const QString rootPrefs = QStringLiteral("/private/var/root/Library/Preferences");
    if (!build.Run(Step("ditto", {system + rootPrefs, target + rootPrefs})))
        return false;
    // The target has its copy of the hook now; the running system gets the user's back.
    if (!m_LoginHook.Restore())
        return build.Fail(tr("The login hook of this system could not be put back."));
    // The console user's name becomes a folder name, so it passes the one sanitiser.
    if (!build.MakeFolders({QStringLiteral("/private/var/rpc"), QStringLiteral("/private/var/run"),
                            QStringLiteral("/private/var/rwho"), QStringLiteral("/private/var/tmp"),
                            QStringLiteral("/private/var/yp"), QStringLiteral("/private/var/vm"),
                            QStringLiteral("/System/Library/StartupItems")})
        || !build.MakeHome(SafePathComponent(FindConsoleUser().name))
        || !build.MakeFolders({QStringLiteral("/Volumes")}))
        return false;
    if (!build.RunAll({Step("ditto", {request.supportPath + QStringLiteral("/preinstall"), target}),
                       Step("launchctl", {QStringLiteral("load"),
                                          target + rootPrefs + QStringLiteral("/com.apple.loginwindow.plist")})}))
        return false;

    emit CopyInfo(tr("Copying items. Please wait..."));
    const QString bundleName = QFileInfo(request.bundlePath).fileName();
    if (!build.Run(Step("ditto", {QLatin1String(kBundle), target + QStringLiteral("/Applications/") + bundleName}))
        || !build.WriteMarkers({{QLatin1String(kBootEncIndexList), QStringLiteral("EncIndex"), QLatin1String(kBootEncIndex)},
                                {QLatin1String(kBootDiskLevelList), QStringLiteral("DiskLevel"),
                                 QLatin1String(kBootDiskLevel)}}))
        return false;
    // The shared-cache tool is found by name through the tool layer, never run
    // from a path on the volume being built.
    if (!build.RunAll({Bless(), Step("update_dyld_shared_cache", {QStringLiteral("-root"), target}), Bless()}))
        return false;
    emit FinishProgress();
    return true;
}
