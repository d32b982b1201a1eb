#pragma once
#include "bootable/BootStep.h"

#include <QCoreApplication>

// The step forms the release tables are written in.
namespace bootforms {

inline constexpr bool kNoCheck = false;

inline QString System(const QString& path)
{
    return QLatin1String(kSystemRoot) + path;
}

inline QString Target(const QString& path)
{
    return QLatin1String(kTargetRoot) + path;
}

// An item of the release folder `release` in the private stage of the reserved items.
inline QString Reserved(const char* release, const QString& path)
{
    return QLatin1String(kStage) + QLatin1Char('/') + QLatin1String(release) + QLatin1Char('/') + path;
}

inline BootStep Tool(const char* tool, const QStringList& args, bool check = true)
{
    return ToolStep(QLatin1String(tool), args, check);
}

// An item of the running system copied to the same path on the target.
inline BootStep Copy(const QString& path, bool check = true)
{
    return Tool("ditto", {QStringLiteral("-rsrc"), System(path), Target(path)}, check);
}

// A folder on the target, with its parents: a folder that is there already is no failure.
inline BootStep Folder(const QString& path, bool check = true)
{
    return Tool("mkdir", {QStringLiteral("-p"), Target(path)}, check);
}

// Items of the running system copied into a folder of the target (its root when `into` is empty).
inline BootStep Cp(const QStringList& options, const QStringList& sources, const QString& into, bool check = true)
{
    QStringList args = options;
    for (const QString& source : sources)
        args << System(source);
    return Tool("cp", args << Target(into), check);
}

inline BootStep Bless()
{
    return Tool("bless",
                {QStringLiteral("--folder"), Target(QStringLiteral("/System/Library/CoreServices")),
                 QStringLiteral("--bootefi"), Target(QStringLiteral("/System/Library/CoreServices/boot.efi")),
                 QStringLiteral("--bootinfo"), Target(QStringLiteral("/usr/standalone/ppc/bootx.bootinfo"))},
                kNoCheck);
}

// Mode 755 for the folders under `path` on the target; files keep their modes, setuid included.
inline BootStep FolderModes(const QString& path, bool check = true)
{
    BootStep step;
    step.kind = BootStep::Kind::FolderModes;
    step.arguments = {QStringLiteral("755"), Target(path)};
    step.stopAfterCommand = check;
    return step;
}

// The product bundle copied whole into the target's /Applications under `bundleName`.
inline BootStep BundleCopy(const QString& bundleName)
{
    return Tool("ditto", {QStringLiteral("-rsrc"), QLatin1String(kBundle), Target(QStringLiteral("/Applications/") + bundleName)},
                kNoCheck);
}

inline QString Translated(const char* text)
{
    return QCoreApplication::translate("ThreadBootableTool", text);
}

} // namespace bootforms
