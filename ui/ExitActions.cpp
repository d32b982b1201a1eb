#include "ui/ExitActions.h"

#include "platform/PrivateTemp.h"
#include "platform/ToolRunner.h"
#include "ui/HostProgram.h"

#include <QDir>
#include <QFile>

void RunExitActions()
{
    const HostProgram& host = Host();
    if (host.OwnBootMedia()) {
        ShutDownMachine();
        return;
    }
    const QString launcher = host.LauncherToReopen();
    if (!launcher.isEmpty())
        StartToolDetached(QStringLiteral("open"), {QStringLiteral("-a"), launcher});
}

void ShutDownMachine()
{
    RunTool(QStringLiteral("osascript"),
            {QStringLiteral("-e"), QStringLiteral("tell app \"System Events\" to shut down")});
    RunTool(QStringLiteral("shutdown"), {QStringLiteral("-s"), QStringLiteral("now")});
    RunTool(QStringLiteral("halt"), {});
    RunTool(QStringLiteral("killall"), {QStringLiteral("Safari")});

    const QString dir = PrivateWorkDir();
    if (dir.isEmpty())
        return;
    QFile script(QDir(dir).filePath(QStringLiteral("slpScpt")));
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    script.write("#!/bin/bash\nosascript << EOT\ntell application \"Finder\"\nshut down\nend\nEOT");
}
