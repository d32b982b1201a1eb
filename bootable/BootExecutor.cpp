#include "bootable/BootExecutor.h"

#include "bootable/RunningCommands.h"
#include "common/PropertyList.h"
#include "platform/ToolRunner.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// rsync's "some files vanished before they could be transferred": normal when a
// running system is copied, and the copy is whole otherwise.
constexpr int kRsyncVanished = 24;

QString Under(const QString& root, const QString& path)
{
    return QDir::cleanPath(root + QLatin1Char('/') + path);
}

bool StartsWithPlaceholder(const QString& arg, const char* placeholder)
{
    return arg.startsWith(QLatin1String(placeholder));
}

} // namespace

BootExecutor::BootExecutor(const BootRequest& request, RunningCommands* running, Reports reports)
    : m_request(request), m_running(running), m_reports(std::move(reports))
{
}

bool BootExecutor::Stopped() const
{
    return m_request.stopFlag && *m_request.stopFlag != 0;
}

bool BootExecutor::Fail(const QString& reason)
{
    if (m_failure.isEmpty())
        m_failure = reason;
    return false;
}

QString BootExecutor::Placed(const QString& arg) const
{
    const struct { const char* placeholder; const QString& folder; } places[] = {
        {kTargetRoot, m_target},
        {kSystemRoot, m_request.systemRoot},
        {kBundle, m_request.bundlePath},
    };
    for (const auto& p : places) {
        if (!StartsWithPlaceholder(arg, p.placeholder))
            continue;
        if (p.folder.isEmpty())
            return QString();
        const QString rest = arg.mid(int(qstrlen(p.placeholder)));
        if (rest.isEmpty())
            return p.folder;
        return (p.folder == QLatin1String("/") ? QString() : p.folder) + rest;
    }
    return arg;
}

bool BootExecutor::Contained(const QString& path) const
{
    return !m_target.isEmpty() && (path == m_target || path.startsWith(m_target + QLatin1Char('/')));
}

bool BootExecutor::Expand(const BootStep& step, QStringList* args)
{
    for (const QString& arg : step.arguments) {
        const QString placed = Placed(arg);
        if (placed.isEmpty())
            return Fail(tr("The step \"%1\" has no folder for \"%2\".").arg(step.tool, arg));
        if (StartsWithPlaceholder(arg, kTargetRoot) && !Contained(placed))
            return Fail(tr("The step \"%1\" would write outside the USB volume: %2").arg(step.tool, placed));
        *args << placed;
    }
    return true;
}

bool BootExecutor::Run(const BootStep& step)
{
    if (!step.status.isEmpty()) {
        if (m_reports.status)
            m_reports.status(step.status);
        if (step.stopAfterStatus && Stopped())
            return false;
    }
    if (step.progressBefore >= 0 && m_reports.progress)
        m_reports.progress(uint(step.progressBefore));
    QStringList args;
    if (!Expand(step, &args))
        return false;
    if (step.kind == BootStep::Kind::FolderModes) {
        if (!FolderModes(args))
            return false;
    } else {
        const ToolResult r = RunTool(step.tool, args, -1, QByteArray(),
                                     m_running ? m_running->Recorder() : std::function<void(qint64)>());
        const bool vanished = step.tool == QLatin1String("rsync") && r.started && r.exitCode == kRsyncVanished;
        if (!r.ok() && !vanished) {
            if (Stopped())
                return false;
            const QString why = r.error.isEmpty() ? tr("exit status %1").arg(r.exitCode) : r.error;
            return Fail(tr("The step \"%1 %2\" failed: %3").arg(step.tool, args.value(0), why));
        }
    }
    if (step.stopAfterCommand && Stopped())
        return false;
    if (step.progressAfter >= 0 && m_reports.progress)
        m_reports.progress(uint(step.progressAfter));
    return true;
}

bool BootExecutor::RunAll(const QList<BootStep>& steps)
{
    for (const BootStep& step : steps) {
        if (!Run(step))
            return false;
    }
    return true;
}

bool BootExecutor::FolderModes(const QStringList& args)
{
    bool ok = false;
    const uint mode = args.value(0).toUInt(&ok, 8);
    const QString top = args.value(1);
    if (!ok || mode > 07777)
        return Fail(tr("The mode \"%1\" is not one.").arg(args.value(0)));
    const QFileInfo topInfo(top);
    if (topInfo.isSymLink() || !topInfo.isDir())
        return Fail(tr("\"%1\" is not a folder of the USB volume.").arg(top));
    QStringList folders{top};
    // Links are neither changed nor followed: only the volume's own folders change.
    QDirIterator it(top, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        folders << it.next();
    for (const QString& folder : folders) {
        if (::chmod(QFile::encodeName(folder).constData(), mode_t(mode)) != 0)
            return Fail(tr("The mode of \"%1\" could not be set.").arg(folder));
    }
    return true;
}

bool BootExecutor::MakeFolders(const QStringList& paths)
{
    for (const QString& path : paths) {
        const QString folder = Under(m_target, path);
        if (!Contained(folder) || !QDir().mkpath(folder))
            return Fail(tr("The folder \"%1\" could not be made on the USB volume.").arg(path));
    }
    return !Stopped();
}

bool BootExecutor::MakeHome(const QString& userName)
{
    if (userName.isEmpty() || userName == QLatin1String("root"))
        return MakeFolders({QStringLiteral("/var/root/Desktop")});
    const QString home = QStringLiteral("/Users/") + userName;
    return MakeFolders({home, home + QStringLiteral("/Desktop"), home + QStringLiteral("/Library")});
}

bool BootExecutor::WriteMarkers(const QList<BootMarker>& markers)
{
    for (const BootMarker& m : markers) {
        const QString path = Under(m_target, m.path);
        PropertyList list(path);
        list.SetValue(m.key, m.text);
        if (!Contained(path) || !QDir().mkpath(QFileInfo(path).absolutePath()) || !list.Save())
            return Fail(tr("The start-up marks could not be written on the USB volume."));
    }
    return true;
}
