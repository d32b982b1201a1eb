#pragma once
#include "bootable/BootExecutor.h"
#include "bootable/LoginHook.h"

#include <QCoreApplication>

// Small makers of the steps the release tables share.
namespace steps {

inline QString Translated(const char* text)
{
    return QCoreApplication::translate("ThreadBootableTool", text);
}

// A path of the running system, and the same path on the target.
inline QString System(const QString& path)
{
    return QLatin1String(kSystemRoot) + path;
}

inline QString Target(const QString& path)
{
    return QLatin1String(kTargetRoot) + path;
}

inline BootStep Tool(const char* tool, const QStringList& args, bool check = true)
{
    return ToolStep(QLatin1String(tool), args, check);
}

inline BootStep WithStatus(BootStep step, const QString& status)
{
    step.status = status;
    return step;
}

// A text shown with no command after it.
inline BootStep Note(const QString& status)
{
    return WithStatus(InProcessStep([](BootExecutor&) { return true; }, false), status);
}

// A folder on the target, with its parents.
inline BootStep Folder(const QString& path, bool check = true)
{
    return Tool("mkdir", {QStringLiteral("-p"), Target(path)}, check);
}

// The bless of the target's CoreServices (a boot file the target lacks is left out).
inline BootStep Bless(bool check = true)
{
    return Tool("bless", {QStringLiteral("--folder"), Target(QStringLiteral("/System/Library/CoreServices")),
                          QStringLiteral("--bootefi"), Target(QStringLiteral("/System/Library/CoreServices/boot.efi")),
                          QStringLiteral("--bootinfo"), Target(QStringLiteral("/usr/standalone/ppc/bootx.bootinfo"))},
                check);
}

// The console user's home folders on the target (root's desktop for root).
inline BootStep Home(const QString& user)
{
    return InProcessStep([user](BootExecutor& b) { return b.MakeHome(user); });
}

// The target's shared library cache, built by the running system's tool, found
// by name through the tool layer: nothing on the volume being built is run.
inline BootStep SharedCache()
{
    return Tool("update_dyld_shared_cache", {QStringLiteral("-root"), Target(QString())});
}

// The hidden 1 KiB marker file at the target's root.
inline BootStep MarkerFile()
{
    return InProcessStep([](BootExecutor& b) { return b.WriteSizedFile(QStringLiteral("/.CorvanebootFile"), 1024); }, false);
}

// The running system's login hook runs the target's "/preinstall" while the
// root preferences are copied; the user's own hook is saved first.
inline BootStep SetLoginHook(LoginHook* hook)
{
    return InProcessStep([hook](BootExecutor& b) {
        QString error;
        return hook->Replace(QStringLiteral("/preinstall"), &error)
            || b.Fail(Translated("The login hook could not be set: %1").arg(error));
    }, false);
}

// The target has its copy of the hook now; the running system gets the user's back.
inline BootStep PutLoginHookBack(LoginHook* hook)
{
    return InProcessStep([hook](BootExecutor& b) {
        return hook->Restore() || b.Fail(Translated("The login hook of this system could not be put back."));
    }, false);
}

} // namespace steps
