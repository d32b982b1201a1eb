#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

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
// fakes there), then the stand-ins of the bundle. Never the host's PATH, so a
// name such as "shutdown" cannot reach the machine's own tool. Empty when none.
QString ResolveTool(const QString& name);

ToolResult RunTool(const QString& name, const QStringList& args,
                   int timeoutMs = 30000, const QByteArray& input = QByteArray());

// Starts a tool without waiting for it; false when it cannot be started.
bool StartToolDetached(const QString& name, const QStringList& args);
