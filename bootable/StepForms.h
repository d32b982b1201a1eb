#pragma once
#include "bootable/BootExecutor.h"
#include "bootable/LoginHook.h"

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

// The bless of the target's CoreServices (a boot file the target lacks is left out).
inline BootStep Bless(bool check = kNoCheck)
{
    return Tool("bless",
                {QStringLiteral("--folder"), Target(QStringLiteral("/System/Library/CoreServices")),
                 QStringLiteral("--bootefi"), Target(QStringLiteral("/System/Library/CoreServices/boot.efi")),
                 QStringLiteral("--bootinfo"), Target(QStringLiteral("/usr/standalone/ppc/bootx.bootinfo"))},
                check);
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

inline QString P(const char* path)
{
    return QString::fromUtf8(path);
}

inline BootStep C(const char* path, bool check = true)
{
    return Copy(P(path), check);
}

inline BootStep M(const char* path, bool check = true)
{
    return Folder(P(path), check);
}

// `names` in the running system's `folder`, copied with `options` into the same folder of the target.
inline BootStep CpInto(const QStringList& options, const char* folder, const QStringList& names, bool check = true)
{
    QStringList sources;
    for (const QString& name : names)
        sources << P(folder) + QLatin1Char('/') + name;
    return Cp(options, sources, P(folder), check);
}

// One item copied with `cp -R -p` into its own folder on the target.
inline BootStep CpKeep(const char* folder, const char* name)
{
    return CpInto({QStringLiteral("-R"), QStringLiteral("-p")}, folder, {P(name)});
}

// The table in the order of its steps: each step with its status path and progress values.
class Table
{
public:
    // `item` and `reserved`: the prefixes of the item and reserved-item texts.
    Table(const QString& item, const QString& reserved) : m_item(item), m_reserved(reserved) {}

    // `statusPath`: nullptr sends no text; `after`: the value after the command
    // (and its stop check); `first`: the value between the text and the command.
    Table& operator()(BootStep step, const char* statusPath = nullptr, int after = -1, int first = -1)
    {
        if (statusPath)
            step.status = m_item + P(statusPath);
        step.progressAfter = after;
        step.progressBefore = first;
        m_steps << step;
        return *this;
    }

    // A reserved-items text before `step`, with or without a stop check after it.
    Table& Reserved(const char* folder, bool checkAfterText, BootStep step, int after = -1)
    {
        step.status = m_reserved + P(folder);
        step.stopAfterStatus = checkAfterText;
        step.progressAfter = after;
        m_steps << step;
        return *this;
    }

    QList<BootStep> Steps() const { return m_steps; }

private:
    QString m_item;
    QString m_reserved;
    QList<BootStep> m_steps;
};

// A reserved item of the release folder, copied to the same path on the target.
inline BootStep ReservedCopy(const char* release, const char* path)
{
    return Tool("ditto", {QStringLiteral("-rsrc"), Reserved(release, P(path)), Target(QLatin1Char('/') + P(path))});
}

// The shipped local accounts database (no account has a password), in place of
// this system's, which is a host secret: put after the procedure's last step that
// copies the system's one, else after its first rsync (the system copy), else last.
inline QList<BootStep> WithShippedAccounts(QList<BootStep> steps)
{
    qsizetype at = -1;
    for (qsizetype i = 0; i < steps.size(); ++i)
        if (steps[i].arguments.join(QLatin1Char(' ')).contains(QLatin1String("/private/var/db/dslocal")))
            at = i;
    for (qsizetype i = 0; at < 0 && i < steps.size(); ++i)
        if (steps[i].tool == QLatin1String("rsync"))
            at = i;
    steps.insert(at < 0 ? steps.size() : at + 1, ReservedCopy("Accounts", "private/var/db/dslocal"));
    return steps;
}

// A recursive owner or group change of a release folder's item on the private stage.
inline BootStep StageOwner(const char* release, const char* tool, const char* owner, const char* path, bool required = true)
{
    BootStep step = Tool(tool, {QStringLiteral("-R"), P(owner), Reserved(release, P(path))}, kNoCheck);
    step.required = required;
    return step;
}

// The start-up disk application of the reserved items' root, copied as the target's /Util.
inline BootStep StartupDiskCopy()
{
    return Tool("cp", {QStringLiteral("-R"), QStringLiteral("-p"), QLatin1String(kStage) + QStringLiteral("/Util/Startup Disk.app"),
                       Target(QStringLiteral("/Util"))},
                kNoCheck);
}

// The owner (or group) of everything on the target.
inline BootStep TargetOwner(const char* tool, const char* owner)
{
    return Tool(tool, {QStringLiteral("-f"), QStringLiteral("-R"), P(owner), Target(QString())});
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

} // namespace bootforms
