#include "platform/ToolRunner.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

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

} // namespace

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
