#include "platform/ToolRunner.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>

#include <signal.h>

namespace {

QString ExecutableDir()
{
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

bool IsPlainName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".")
        && name != QLatin1String("..");
}

QString ExecutableIn(const QString& dir, const QString& name)
{
    if (dir.isEmpty())
        return QString();
    QFileInfo fi(QDir(dir).filePath(name));
    return fi.isFile() && fi.isExecutable() ? fi.absoluteFilePath() : QString();
}

// Debian's own tools that the bootable builds may run, by absolute path: the
// host's PATH is never searched.
QString DebianTool(const QString& name)
{
    static const char* const kAllowed[] = {"cp", "mkdir", "mv", "rm", "chmod", "chown", "chgrp", "rsync", "xdg-open"};
    for (const char* allowed : kAllowed) {
        if (name == QLatin1String(allowed))
            return ExecutableIn(QStringLiteral("/usr/bin"), name);
    }
    return QString();
}

// The line the stand-in prints after each disk's report in "diskutil info -all".
constexpr char kReportEnd[] = "**********";

// diskN / diskNsM of a device argument (also /dev/diskN, /dev/rdiskNsM); empty for other text.
QString DiskOfArgument(const QString& arg)
{
    static const QRegularExpression re(QStringLiteral("^(?:/dev/r?)?(disk\\d+(?:s\\d+)?)$"));
    return re.match(arg).captured(1);
}

// "diskutil info -all": each report keyed by the device its first line names.
QHash<QString, QByteArray> InfoReports(const QByteArray& out)
{
    QHash<QString, QByteArray> reports;
    QByteArray report;
    for (const QByteArray& line : out.split('\n')) {
        if (line != kReportEnd) {
            report += line + '\n';
            continue;
        }
        const QByteArray first = report.left(report.indexOf('\n')).trimmed();
        if (first.startsWith("Device Identifier:"))
            reports.insert(QString::fromUtf8(first.mid(first.indexOf(':') + 1).trimmed()), report);
        report.clear();
    }
    return reports;
}

// "diskutil list": each whole disk's part, from its "/dev/diskN (" line to the next one.
QHash<QString, QByteArray> ListReports(const QByteArray& out)
{
    QHash<QString, QByteArray> reports;
    QString disk;
    QByteArray report;
    const auto keep = [&] {
        if (!disk.isEmpty())
            reports.insert(disk, report);
    };
    for (const QByteArray& line : out.split('\n')) {
        if (line.startsWith("/dev/disk") && line.contains(" (")) {
            keep();
            disk = QString::fromUtf8(line.mid(5, line.indexOf(" (") - 5));
            report.clear();
        }
        report += line + '\n';
    }
    report.chop(1);   // the split's last piece follows the output's last newline
    keep();
    return reports;
}

} // namespace

struct DiskToolAnswers::State {
    bool infoAsked = false;
    bool listAsked = false;
    QHash<QString, QByteArray> info;   // by diskN / diskNsM
    QHash<QString, QByteArray> lists;  // by whole diskN
};

namespace {

thread_local DiskToolAnswers::State* tAnswers = nullptr;

// The report of one device from the stand-in's report on all; false when
// the call is not one of those or the device is not in it.
bool AnswerFromReports(const QString& name, const QStringList& args, int timeoutMs, ToolResult* r)
{
    if (!tAnswers || name != QLatin1String("diskutil") || args.size() != 2)
        return false;
    const bool info = args[0] == QLatin1String("info");
    const QString disk = DiskOfArgument(args[1]);
    if ((!info && args[0] != QLatin1String("list")) || disk.isEmpty() || !IsStandIn(ResolveTool(name)))
        return false;
    bool& asked = info ? tAnswers->infoAsked : tAnswers->listAsked;
    QHash<QString, QByteArray>& reports = info ? tAnswers->info : tAnswers->lists;
    if (!asked) {
        asked = true;
        const ToolResult all = RunTool(name, info ? QStringList{QStringLiteral("info"), QStringLiteral("-all")}
                                                  : QStringList{QStringLiteral("list")},
                                       timeoutMs);
        if (all.ok())
            reports = info ? InfoReports(all.out) : ListReports(all.out);
    }
    const auto it = reports.constFind(disk);
    if (it == reports.constEnd())
        return false;
    r->started = true;
    r->exitCode = 0;
    r->out = *it;
    return true;
}

} // namespace

DiskToolAnswers::DiskToolAnswers()
{
    if (tAnswers)
        return;
    m_state = new State;
    tAnswers = m_state;
}

DiskToolAnswers::~DiskToolAnswers()
{
    if (!m_state)
        return;
    tAnswers = nullptr;
    delete m_state;
}

QString ResolveTool(const QString& name)
{
    if (!IsPlainName(name))
        return QString();
    QString found = ExecutableIn(qEnvironmentVariable("SALVORA_TOOLS_DIR"), name);
    if (found.isEmpty())
        found = ExecutableIn(ExecutableDir() + QStringLiteral("/../libexec/salvora"), name);
    if (found.isEmpty())
        found = DebianTool(name);
    return found;
}

bool IsStandIn(const QString& program)
{
    return QFileInfo(QFileInfo(program).canonicalFilePath()).fileName() == QLatin1String("salvora-standin");
}

ToolResult RunTool(const QString& name, const QStringList& args, int timeoutMs,
                   const QByteArray& input, const std::function<void(qint64)>& onRunning)
{
    ToolResult r;
    if (AnswerFromReports(name, args, timeoutMs, &r))
        return r;
    const QString program = ResolveTool(name);
    if (program.isEmpty()) {
        r.error = QStringLiteral("The tool \"%1\" is not available on this system.").arg(name);
        return r;
    }
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.start();
    if (!p.waitForStarted(timeoutMs)) {
        r.error = QStringLiteral("The tool \"%1\" could not be started: %2").arg(name, p.errorString());
        return r;
    }
    r.started = true;
    if (onRunning)
        onRunning(p.processId());
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        r.timedOut = true;
        r.error = QStringLiteral("The tool \"%1\" did not finish in time.").arg(name);
    }
    if (onRunning)
        onRunning(0);
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    if (!r.timedOut) {
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        if (r.exitCode != 0)
            r.error = QString::fromLocal8Bit(r.err).trimmed();
    }
    return r;
}

bool StartToolDetached(const QString& name, const QStringList& args)
{
    const QString program = ResolveTool(name);
    return !program.isEmpty() && QProcess::startDetached(program, args);
}

bool EndProcess(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), SIGKILL) == 0;
}
