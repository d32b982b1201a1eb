#include "recovery/bootable/ThreadBootableTool.h"

#include "common/SafeName.h"
#include "platform/ConsoleUser.h"
#include "platform/ToolRunner.h"
#include "recovery/app/GlobalApp.h"
#include "recovery/app/PlistSettings.h"
#include "recovery/app/StartUp.h"
#include "recovery/bootable/BootableCopyRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSettings>

QString strNewVolumeName = QStringLiteral("QVRLTBootableUSB");

namespace {

// rsync's "some files vanished before they could be transferred": normal when a
// running system is copied, and the copy is whole otherwise.
constexpr int kRsyncVanished = 24;

const QString kLoginHookDomain = QStringLiteral("com.apple.loginwindow");

QString Under(const QString& root, const QString& path)
{
    return QDir::cleanPath(root + QLatin1Char('/') + path);
}

QStringList BlessArguments(const QString& target)
{
    return {QStringLiteral("--folder"), Under(target, QStringLiteral("/System/Library/CoreServices")),
            QStringLiteral("--bootefi"), Under(target, QStringLiteral("/System/Library/CoreServices/boot.efi")),
            QStringLiteral("--bootinfo"), Under(target, QStringLiteral("/usr/standalone/ppc/bootx.bootinfo"))};
}

} // namespace

ThreadBootableTool::ThreadBootableTool(QObject* parent)
    : QThread(parent)
{
}

ThreadBootableTool::~ThreadBootableTool()
{
    condition.wakeOne();
    wait();
}

void ThreadBootableTool::StartThread(QString target)
{
    // A request while a build runs only asks it to stop; the GUI thread never
    // waits for the build's lock.
    if (isRunning()) {
        App().bStopFlag = 1;
        condition.wakeOne();
        return;
    }
    QMutexLocker lock(&mutex);
    m_TargetName = target;
    bStartBuild = true;
    start(QThread::LowPriority);
}

QList<qint64> ThreadBootableTool::RunningCommands() const
{
    QMutexLocker lock(&m_RunningLock);
    return m_Running;
}

void ThreadBootableTool::run()
{
    QMutexLocker lock(&mutex);
    GlobalApp& app = App();
    app.bBusy = 1;
    m_strFailure.clear();
    emit DataCopyStart();
    bool built = true;
    if (!Stopped() && bStartBuild)
        built = BuildBootableVolume();
    RemoveLoginHook();
    if (Stopped()) {
        emit DataCopyAbort();
    } else if (!built) {
        emit DataCopyFailed(m_strFailure);
    } else {
        emit DataCopyFinish();
        emit SuccessfullyBuildDMG();
    }
    app.bStopFlag = 0;
    app.bBusy = 0;
}

bool ThreadBootableTool::Stopped() const
{
    return App().bStopFlag != 0;
}

bool ThreadBootableTool::Fail(const QString& reason)
{
    if (m_strFailure.isEmpty())
        m_strFailure = reason;
    return false;
}

bool ThreadBootableTool::Run(const QString& tool, const QStringList& args)
{
    const ToolResult r = RunTool(tool, args, -1, QByteArray(), [this](qint64 pid) {
        QMutexLocker lock(&m_RunningLock);
        if (pid)
            m_Running.append(pid);
        else
            m_Running.clear();
    });
    if (r.ok() || (tool == QLatin1String("rsync") && r.started && r.exitCode == kRsyncVanished))
        return !Stopped();
    if (Stopped())
        return false;
    const QString why = r.error.isEmpty() ? tr("exit status %1").arg(r.exitCode) : r.error;
    return Fail(tr("The step \"%1 %2\" failed: %3").arg(tool, args.value(0), why));
}

bool ThreadBootableTool::MakeFolders(const QString& root, const QStringList& paths)
{
    for (const QString& path : paths) {
        if (!QDir().mkpath(Under(root, path)))
            return Fail(tr("The folder \"%1\" could not be made on the USB volume.").arg(path));
    }
    return !Stopped();
}

bool ThreadBootableTool::MakeHome(const QString& root)
{
    // The console user's name becomes a folder name, so it passes the one sanitiser.
    const QString name = SafePathComponent(FindConsoleUser().name);
    if (name.isEmpty() || name == QLatin1String("root"))
        return MakeFolders(root, {QStringLiteral("/var/root/Desktop")});
    const QString home = QStringLiteral("/Users/") + name;
    return MakeFolders(root, {home, home + QStringLiteral("/Desktop"), home + QStringLiteral("/Library")});
}

bool ThreadBootableTool::WriteMarkers(const QString& root)
{
    const struct { const char* list; const char* key; const char* text; } markers[] = {
        {kBootEncIndexList, "EncIndex", kBootEncIndex},
        {kBootDiskLevelList, "DiskLevel", kBootDiskLevel},
    };
    for (const auto& m : markers) {
        const QString path = Under(root, QLatin1String(m.list));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSettings list(path, PlistFormat());
        list.setValue(QLatin1String(m.key), QLatin1String(m.text));
        list.sync();
        if (list.status() != QSettings::NoError)
            return Fail(tr("The start-up marks could not be written on the USB volume."));
    }
    return true;
}

void ThreadBootableTool::RemoveLoginHook()
{
    if (!m_bLoginHookSet)
        return;
    m_bLoginHookSet = false;
    RunTool(QStringLiteral("defaults"), {QStringLiteral("delete"), kLoginHookDomain, QStringLiteral("LoginHook")});
}

bool ThreadBootableTool::BuildBootableVolume()
{
    const GlobalApp& app = App();
    const QString system = app.strSystemRoot;
    emit CopyInfo(tr("Erasing volume..."));
    if (!Run(QStringLiteral("diskutil"), {QStringLiteral("eraseVolume"), QStringLiteral("JHFS+"), strNewVolumeName,
                                          m_TargetName}))
        return false;
    m_TargetName = strNewVolumeName;
    emit SetMaxProgress(100);
    const QString target = Under(system, QStringLiteral("/Volumes/") + m_TargetName);
    // Everything after this writes under the target: it must be the erased volume.
    if (!QFileInfo(target).isDir())
        return Fail(tr("The erased USB volume is not mounted at \"%1\".").arg(target));

    if (!Run(QStringLiteral("vsdbutil"), {QStringLiteral("-a"), target})
        || !Run(QStringLiteral("diskutil"), {QStringLiteral("enableOwnership"), target}))
        return false;
    if (!Run(QStringLiteral("defaults"),
             {QStringLiteral("write"), kLoginHookDomain, QStringLiteral("LoginHook"), QStringLiteral("/preinstall")}))
        return false;
    m_bLoginHookSet = true;
    QFile hidden(Under(target, QStringLiteral("/.CorvanebootFile")));
    if (!hidden.open(QIODevice::WriteOnly) || !hidden.resize(1024))
        return Fail(tr("The USB volume could not be written."));
    hidden.close();
    if (!MakeFolders(target, {QStringLiteral("/Applications"), QStringLiteral("/var/tmp"),
                              QStringLiteral("/Library/Updates"), QStringLiteral("/private/tmp")}))
        return false;

    emit CopyInfo(tr("Copying items. Please wait..."));
    if (!Run(QStringLiteral("rsync"), SystemCopyArguments(system, target)))
        return false;
    if (!MakeFolders(target, {QStringLiteral("/private/var/agentx"), QStringLiteral("/private/var/audit"),
                              QStringLiteral("/private/var/backups"), QStringLiteral("/private/var/empty"),
                              QStringLiteral("/private/var/folders"), QStringLiteral("/private/var/install"),
                              QStringLiteral("/private/var/jabberd"), QStringLiteral("/private/var/log"),
                              QStringLiteral("/private/var/netboot")}))
        return false;

    emit CopyInfo(tr("Copying items. Please wait..."));
    const QString rootPrefs = QStringLiteral("/private/var/root/Library/Preferences");
    if (!Run(QStringLiteral("ditto"), {Under(system, rootPrefs), Under(target, rootPrefs)}))
        return false;
    // The target has its copy of the hook now; the running system does not keep it.
    RemoveLoginHook();
    if (!MakeFolders(target, {QStringLiteral("/private/var/rpc"), QStringLiteral("/private/var/run"),
                              QStringLiteral("/private/var/rwho"), QStringLiteral("/private/var/tmp"),
                              QStringLiteral("/private/var/yp"), QStringLiteral("/private/var/vm"),
                              QStringLiteral("/System/Library/StartupItems")})
        || !MakeHome(target) || !MakeFolders(target, {QStringLiteral("/Volumes")}))
        return false;
    if (!Run(QStringLiteral("ditto"), {app.strBootSupportPath + QStringLiteral("/preinstall"), target}))
        return false;
    if (!Run(QStringLiteral("launchctl"),
             {QStringLiteral("load"), Under(target, rootPrefs + QStringLiteral("/com.apple.loginwindow.plist"))}))
        return false;

    emit CopyInfo(tr("Copying items. Please wait..."));
    const QString bundleName = QFileInfo(app.strBundlePath).fileName();
    if (!Run(QStringLiteral("ditto"), {app.strBundlePath, Under(target, QStringLiteral("/Applications/") + bundleName)})
        || !WriteMarkers(target))
        return false;
    // The shared-cache tool is found by name through the tool layer, never run
    // from a path on the volume being built.
    if (!Run(QStringLiteral("bless"), BlessArguments(target))
        || !Run(QStringLiteral("update_dyld_shared_cache"), {QStringLiteral("-root"), target})
        || !Run(QStringLiteral("bless"), BlessArguments(target)))
        return false;
    emit FinishProgress();
    return true;
}
