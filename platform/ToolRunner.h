#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// Runs a system tool by name with an argument list, never through a shell.
struct ToolResult {
    bool started = false;   // the tool was found and ran
    bool timedOut = false;  // killed after the timeout
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QString error;          // why it did not run or did not finish, for the user

    bool ok() const { return started && !timedOut && exitCode == 0; }
};

// The program that answers for a tool name: $SALVORA_TOOLS_DIR first (tests put
// fakes there), then the stand-ins of the bundle, then a short allow-list of
// Debian's tools in /usr/bin (cp, mkdir, mv, rm, chmod, chown, chgrp, rsync, and
// xdg-open, the desktop's opener).
// Never the host's PATH, so a name such as "shutdown" cannot reach the
// machine's own tool. Empty when none.
QString ResolveTool(const QString& name);

// True when `program` (a resolved tool) is the stand-in, which answers queries
// but never changes a disk.
bool IsStandIn(const QString& program);

// `onRunning` hears the process id once the tool runs and 0 once it has ended, so
// a caller can stop exactly the processes it started. A timeout of -1 waits without limit.
ToolResult RunTool(const QString& name, const QStringList& args,
                   int timeoutMs = 30000, const QByteArray& input = QByteArray(),
                   const std::function<void(qint64)>& onRunning = {});

// While one lives, the disk reports asked of the stand-in on its thread
// ("diskutil info DEVICE", "diskutil list DISK") are answered from one call
// that reports on every disk, made when first needed, so that a drive load
// starts a few processes rather than a few per disk. A device that call left
// out, any other tool or call, and any tool but the stand-in run as they are.
// Made inside another on the same thread, it changes nothing.
class DiskToolAnswers
{
public:
    DiskToolAnswers();
    ~DiskToolAnswers();
    DiskToolAnswers(const DiskToolAnswers&) = delete;
    DiskToolAnswers& operator=(const DiskToolAnswers&) = delete;

    struct State;

private:
    State* m_state = nullptr;   // null when an outer one answers
};

// Ends a process this program started and recorded by its id; false when it is gone.
bool EndProcess(qint64 pid);

// Starts a tool without waiting for it; false when it cannot be started.
bool StartToolDetached(const QString& name, const QStringList& args);
