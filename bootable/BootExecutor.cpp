#include "bootable/BootExecutor.h"

#include "bootable/BootableCopyRules.h"
#include "bootable/RunningCommands.h"
#include "common/PropertyList.h"
#include "common/SafeName.h"
#include "common/SystemProbes.h"
#include "platform/PrivateTemp.h"
#include "platform/ToolRunner.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <utility>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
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

bool IsSourceArgument(const QString& arg)
{
    return StartsWithPlaceholder(arg, kSystemRoot) || StartsWithPlaceholder(arg, kStage)
        || StartsWithPlaceholder(arg, kBundle) || StartsWithPlaceholder(arg, kWork) || arg.startsWith(QLatin1Char('/'));
}

bool IsCopyTool(const QString& tool)
{
    return tool == QLatin1String("ditto") || tool == QLatin1String("cp") || tool == QLatin1String("mv");
}

// The path with every link resolved, also below its deepest existing folder;
// empty when a link dangles.
QString Resolved(const QString& path)
{
    QString existing = QDir::cleanPath(path);
    QString rest;
    while (!QFileInfo::exists(existing) && !QFileInfo(existing).isSymLink() && existing != QLatin1String("/")) {
        rest = QLatin1Char('/') + QFileInfo(existing).fileName() + rest;
        existing = QFileInfo(existing).path();
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return canonical.isEmpty() ? QString() : QDir::cleanPath(canonical + rest);
}

bool Inside(const QString& path, const QString& root)
{
    return !root.isEmpty() && !path.isEmpty() && (path == root || path.startsWith(root + QLatin1Char('/')));
}

// bless is given a boot file only when the target has it.
QStringList WithoutMissingBootFiles(const QStringList& args)
{
    QStringList kept;
    for (int i = 0; i < args.size(); ++i) {
        const bool bootFile = args[i] == QLatin1String("--bootefi") || args[i] == QLatin1String("--bootinfo");
        if (bootFile && !QFileInfo::exists(args.value(i + 1))) {
            ++i;
            continue;
        }
        kept << args[i];
    }
    return kept;
}

} // namespace

BootExecutor::BootExecutor(const BootRequest& request, RunningCommands* running, Reports reports)
    : m_request(request), m_running(running), m_reports(std::move(reports))
{
}

BootExecutor::~BootExecutor() = default;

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

// The command's text, UTF-8 like its arguments, with nothing after it.
void BootExecutor::Echo(const QString& tool, const QStringList& args) const
{
    const QByteArray text = (QStringList{tool} + args).join(QLatin1Char(' ')).toUtf8();
    if (m_request.echo) {
        m_request.echo(text);
        return;
    }
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
}

void BootExecutor::Skip(const QString& item, const QString& why)
{
    if (!m_reports.skipped)
        return;
    // A secret of this system whose place a shipped item takes is replaced, not left out.
    for (const QString& placed : m_shippedPlaces)
        if (item == placed || item.startsWith(placed + QLatin1Char('/'))) {
            m_reports.skipped(item + QStringLiteral(": ") + tr("replaced by the shipped accounts"));
            return;
        }
    m_reports.skipped(item + QStringLiteral(": ") + why);
}

// The paths (from the target root) that a step fills from the reserved items.
QStringList BootExecutor::ShippedPlaces(const QList<BootStep>& steps)
{
    QStringList places;
    const QString stage = QLatin1String(kStage);
    const QString target = QLatin1String(kTargetRoot);
    for (const BootStep& step : steps) {
        if (step.kind != BootStep::Kind::Tool || step.arguments.size() < 2)
            continue;
        const QString& to = step.arguments.last();
        const bool fromStage = std::any_of(step.arguments.cbegin(), step.arguments.cend() - 1,
                                           [&](const QString& a) { return a.startsWith(stage); });
        if (fromStage && to.startsWith(target) && to.size() > target.size())
            places << to.mid(target.size());
    }
    return places;
}

QStringList BootExecutor::ToolsOf(const QList<BootStep>& steps)
{
    QStringList tools;
    for (const BootStep& step : steps) {
        if (step.kind == BootStep::Kind::Tool && !tools.contains(step.tool))
            tools << step.tool;
        // A copied system folder that may hold host secrets is copied less them by rsync.
        for (int i = 0; IsCopyTool(step.tool) && i + 1 < step.arguments.size(); ++i) {
            const QString& arg = step.arguments[i];
            if (StartsWithPlaceholder(arg, kSystemRoot) && MayHoldHostSecrets(arg.mid(int(qstrlen(kSystemRoot))))
                && !tools.contains(QLatin1String("rsync")))
                tools << QStringLiteral("rsync");
        }
    }
    return tools;
}

bool BootExecutor::Preflight(const QStringList& steps)
{
    if (m_request.deviceIdentifier.isEmpty())
        return Fail(tr("The USB volume's device is not known; nothing was erased."));
    if (SafePathComponent(m_request.newVolumeName) != m_request.newVolumeName || m_request.newVolumeName.isEmpty())
        return Fail(tr("\"%1\" cannot name the USB volume; nothing was erased.").arg(m_request.newVolumeName));
    const QString bundle = QDir::cleanPath(m_request.bundlePath);
    if (bundle == QLatin1String("/") || !QFileInfo(bundle).isDir())
        return Fail(tr("The product bundle \"%1\" cannot be copied; nothing was erased.").arg(m_request.bundlePath));
    QStringList tools{QStringLiteral("diskutil")};
    for (const QString& tool : steps) {
        if (!tools.contains(tool))
            tools << tool;
    }
    QStringList refused;
    for (const QString& tool : tools) {
        const QString program = ResolveTool(tool);
        if (program.isEmpty())
            refused << tr("%1 (not found)").arg(tool);
        else if (IsStandIn(program))
            refused << tr("%1 (not available on this system)").arg(tool);
    }
    if (!refused.isEmpty())
        return Fail(tr("These tools cannot build a bootable volume here: %1. Nothing was erased.")
                        .arg(refused.join(QStringLiteral(", "))));
    return true;
}

bool BootExecutor::EraseTarget(const QString& status, bool echo)
{
    BootStep erase;
    erase.tool = QStringLiteral("diskutil");
    erase.arguments = {QStringLiteral("eraseVolume"), QStringLiteral("JHFS+"), m_request.newVolumeName,
                       m_request.volume};
    erase.status = status;
    erase.stopAfterCommand = false;
    erase.echo = echo;
    if (!Run(erase))
        return false;
    const QString volumes = Resolved(Under(m_request.systemRoot, QStringLiteral("/Volumes")));
    const QString expected = Resolved(Under(m_request.systemRoot, QStringLiteral("/Volumes/") + m_request.newVolumeName));
    const QString mounted = ProbeMountPoint(m_request.deviceIdentifier);
    if (mounted.isEmpty())
        return Fail(tr("After the erase no volume of %1 is mounted; nothing was copied.").arg(m_request.deviceIdentifier));
    const QString at = Resolved(mounted);
    if (at != expected || !Inside(at, volumes) || at == volumes)
        return Fail(tr("After the erase %1 is mounted at \"%2\", not at \"%3\" (another volume may have that name); "
                       "nothing was copied.")
                        .arg(m_request.deviceIdentifier, mounted, expected));
    m_target = at;
    return true;
}

bool BootExecutor::HasReserved(const QString& release)
{
    const QString folder = m_request.supportPath + QLatin1Char('/') + release;
    if (m_request.supportPath.isEmpty() || !QFileInfo(folder).isDir())
        return Fail(tr("The reserved items folder \"%1\" is missing; nothing was erased.").arg(folder));
    return true;
}

bool BootExecutor::HasReservedSources(const QList<BootStep>& steps)
{
    if (m_request.supportPath.isEmpty() || !QFileInfo(m_request.supportPath).isDir())
        return Fail(tr("The reserved items folder \"%1\" is missing; nothing was erased.").arg(m_request.supportPath));
    QStringList missing;
    for (const BootStep& step : steps) {
        for (int i = 0; IsCopyTool(step.tool) && i + 1 < step.arguments.size(); ++i) {
            const QString& arg = step.arguments[i];
            if (!StartsWithPlaceholder(arg, kStage))
                continue;
            const QString item = arg.mid(int(qstrlen(kStage)));
            const QString shipped = m_request.supportPath + item;
            if (!QFileInfo::exists(shipped) && !QFileInfo(shipped).isSymLink() && !missing.contains(item))
                missing << item;
        }
    }
    if (!missing.isEmpty())
        return Fail(tr("These reserved items are missing: %1. Nothing was erased.").arg(missing.join(QStringLiteral(", "))));
    return true;
}

bool BootExecutor::PrepareStage()
{
    const QString work = PrivateWorkDir();
    if (work.isEmpty())
        return Fail(tr("No private work folder could be made."));
    const auto owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    m_stage = std::make_unique<QTemporaryDir>(work + QStringLiteral("/stage-XXXXXX"));
    m_work = std::make_unique<QTemporaryDir>(work + QStringLiteral("/work-XXXXXX"));
    if (!m_stage->isValid() || !QFile::setPermissions(m_stage->path(), owner) || !m_work->isValid()
        || !QFile::setPermissions(m_work->path(), owner))
        return Fail(tr("No private work folder could be made."));
    if (!QFileInfo(m_request.supportPath).isDir())
        return Fail(tr("The reserved items folder \"%1\" is missing; nothing was erased.").arg(m_request.supportPath));
    BootStep copy;
    copy.tool = QStringLiteral("cp");
    copy.arguments = {QStringLiteral("-R"), QStringLiteral("-p"), m_request.supportPath + QStringLiteral("/."),
                      QLatin1String(kStage)};
    copy.stopAfterCommand = false;
    return Run(copy);
}

QString BootExecutor::Placed(const QString& arg) const
{
    const QString stage = m_stage ? m_stage->path() : QString();
    const QString work = m_work ? m_work->path() : QString();
    const struct { const char* placeholder; const QString& folder; } places[] = {
        {kTargetRoot, m_target},
        {kSystemRoot, m_request.systemRoot},
        {kStage, stage},
        {kBundle, m_request.bundlePath},
        {kWork, work},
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
    const QString resolved = Resolved(path);
    return Inside(resolved, m_target) || (m_stage && Inside(resolved, QFileInfo(m_stage->path()).canonicalFilePath()))
        || (m_work && Inside(resolved, QFileInfo(m_work->path()).canonicalFilePath()));
}

// A source that is missing or a host secret is passed over and named; a folder
// that holds a secret is left to a copy of its own without them.
bool BootExecutor::KeepSource(const QString& arg, const QString& placed)
{
    if (StartsWithPlaceholder(arg, kSystemRoot)) {
        const QString fromRoot = arg.mid(int(qstrlen(kSystemRoot)));
        const QString root = Resolved(m_request.systemRoot);
        const QString resolved = Resolved(placed);
        const QString resolvedFromRoot = Inside(resolved, root) ? resolved.mid(root.size()) : QString();
        if (IsHostSecret(fromRoot) || (!resolvedFromRoot.isEmpty() && IsHostSecret(resolvedFromRoot))) {
            Skip(fromRoot, tr("a host secret is never copied"));
            return false;
        }
        const QFileInfo info(placed);
        const QStringList secrets = info.isDir() && !info.isSymLink()
                                        ? HostSecretsInside(m_request.systemRoot, fromRoot)
                                        : QStringList();
        // The folder is copied all the same, less its secrets, by a copy of its own.
        if (!secrets.isEmpty()) {
            for (const QString& secret : secrets)
                Skip(secret, tr("a host secret is never copied"));
            m_secretless.append({placed, fromRoot});
            return false;
        }
    }
    if (!QFileInfo::exists(placed) && !QFileInfo(placed).isSymLink()) {
        Skip(placed, tr("missing"));
        return false;
    }
    return true;
}

int BootExecutor::SourceCount(const BootStep& step)
{
    if (!IsCopyTool(step.tool))
        return 0;
    int sources = 0;
    for (int i = 0; i + 1 < step.arguments.size(); ++i)
        sources += IsSourceArgument(step.arguments[i]) ? 1 : 0;
    return sources;
}

bool BootExecutor::Expand(const BootStep& step, QStringList* args)
{
    const bool copy = IsCopyTool(step.tool);
    int sources = 0, kept = 0;
    for (int i = 0; i < step.arguments.size(); ++i) {
        const QString& arg = step.arguments[i];
        const QString placed = Placed(arg);
        if (placed.isEmpty())
            return Fail(tr("The step \"%1\" has no folder for \"%2\".").arg(step.tool, arg));
        const bool isSource = copy && i + 1 < step.arguments.size() && IsSourceArgument(arg);
        if (isSource) {
            ++sources;
            if (!KeepSource(arg, placed)) {
                if (!m_failure.isEmpty())
                    return false;
                continue;
            }
            ++kept;
        } else if ((StartsWithPlaceholder(arg, kTargetRoot) || StartsWithPlaceholder(arg, kStage)
                    || StartsWithPlaceholder(arg, kWork))
                   && !Contained(placed)) {
            return Fail(tr("The step \"%1\" would write outside the USB volume: %2").arg(step.tool, placed));
        }
        *args << placed;
    }
    if (step.tool == QLatin1String("bless"))
        *args = WithoutMissingBootFiles(*args);
    // Nothing left to copy: the step is passed over.
    return !(copy && sources > 0 && kept == 0);
}

// Where a copy step puts the folder `source`: ditto and mv name the copy itself,
// cp -R a folder that receives it (or the copy, when the one source goes to a new name).
QString BootExecutor::CopyDestination(const BootStep& step, const QString& source, int sources) const
{
    const QString last = Placed(step.arguments.value(step.arguments.size() - 1));
    if (step.tool != QLatin1String("cp") || (sources == 1 && !QFileInfo(last).isDir()))
        return last;
    return last + QLatin1Char('/') + QFileInfo(source).fileName();
}

bool BootExecutor::CopyWithoutSecrets(const BootStep& step, int sources)
{
    const QList<QPair<QString, QString>> folders = std::exchange(m_secretless, {});
    for (const auto& folder : folders) {
        const QString target = CopyDestination(step, folder.first, sources);
        if (!Contained(target))
            return Fail(tr("The step \"%1\" would write outside the USB volume: %2").arg(step.tool, target));
        const QStringList args = FolderCopyWithoutSecrets(folder.first, folder.second, target);
        if (step.echo)
            Echo(QStringLiteral("rsync"), args);
        const ToolResult r = RunTool(QStringLiteral("rsync"), args, -1, QByteArray(),
                                     m_running ? m_running->Recorder() : std::function<void(qint64)>());
        if (!r.ok() && !(r.started && r.exitCode == kRsyncVanished)) {
            if (Stopped())
                return false;
            const QString why = r.error.isEmpty() ? tr("exit status %1").arg(r.exitCode) : r.error;
            const QString failed = tr("The copy of \"%1\" without its host secrets failed: %2").arg(folder.second, why);
            if (step.required)
                return Fail(failed);
            Skip(folder.second, failed);
        }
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
    m_secretless.clear();
    const bool expanded = step.kind == BootStep::Kind::InProcess || Expand(step, &args);
    if (!m_failure.isEmpty() || !CopyWithoutSecrets(step, SourceCount(step)))
        return false;
    if (step.kind == BootStep::Kind::InProcess) {
        if (!step.action(*this))
            return false;
    } else if (!expanded) {
        // Nothing of the step is left to run.
    } else if (step.kind == BootStep::Kind::FolderModes) {
        // Echoed as the command it stands for.
        if (step.echo)
            Echo(QStringLiteral("chmod"), QStringList{QStringLiteral("-R")} + args);
        if (!FolderModes(args))
            return false;
    } else if (step.kind == BootStep::Kind::EmptyFiles) {
        if (!EmptyFiles(args))
            return false;
    } else {
        if (step.echo)
            Echo(step.tool, args);
        const ToolResult r = RunTool(step.tool, args, -1, QByteArray(),
                                     m_running ? m_running->Recorder() : std::function<void(qint64)>());
        const bool vanished = step.tool == QLatin1String("rsync") && r.started && r.exitCode == kRsyncVanished;
        if (!r.ok() && !vanished) {
            if (Stopped())
                return false;
            const QString why = r.error.isEmpty() ? tr("exit status %1").arg(r.exitCode) : r.error;
            const QString failed = tr("The step \"%1\" failed: %2").arg((QStringList{step.tool} + args).join(QLatin1Char(' ')), why);
            if (step.required)
                return Fail(failed);
            Skip(step.tool, failed);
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
    m_shippedPlaces = ShippedPlaces(steps);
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

bool BootExecutor::EmptyFiles(const QStringList& files)
{
    for (const QString& file : files) {
        const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0640);
        if (fd < 0)
            return Fail(tr("The empty file \"%1\" could not be made on the USB volume.").arg(file));
        ::close(fd);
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
    if (userName == QLatin1String("root"))
        return MakeFolders({QStringLiteral("/var/root/Desktop")});
    // The name becomes a folder name: one the sanitiser would change makes none.
    if (userName.isEmpty() || SafePathComponent(userName) != userName) {
        Skip(QStringLiteral("/Users/\"%1\"").arg(userName), tr("not a name a folder can have"));
        return !Stopped();
    }
    // A stop check after each of the three folders.
    const QString home = QStringLiteral("/Users/") + userName;
    for (const QString& folder : {home, home + QStringLiteral("/Desktop"), home + QStringLiteral("/Library")})
        if (!MakeFolders({folder}))
            return false;
    return true;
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

bool BootExecutor::WriteSizedFile(const QString& path, qint64 size)
{
    const QString file = Under(m_target, path);
    QFile f(file);
    if (!Contained(file) || !f.open(QIODevice::WriteOnly) || !f.resize(size))
        return Fail(tr("The USB volume could not be written."));
    return true;
}
