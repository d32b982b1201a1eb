#include "RecordingTools.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

RecordingTools::RecordingTools(const QStringList& tools)
{
    for (const QString& tool : tools) {
        QFile f(m_dir.file(tool));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << tool.toStdString();
        f.write("#!/bin/sh\n{ printf '%s' \"$(basename \"$0\")\"; for a in \"$@\"; do printf ' [%s]' \"$a\"; done;"
                " echo; } >> \"$(dirname \"$0\")/calls.log\"\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    qputenv("SALVORA_TOOLS_DIR", m_dir.path().toUtf8());
}

RecordingTools::~RecordingTools()
{
    qunsetenv("SALVORA_TOOLS_DIR");
}

QStringList RecordingTools::Calls(int atLeast) const
{
    QElapsedTimer t;
    t.start();
    QStringList lines;
    do {
        QFile log(m_dir.file(QStringLiteral("calls.log")));
        // A tool writes its line in pieces: only whole lines count.
        if (log.open(QIODevice::ReadOnly)) {
            const QString text = QString::fromUtf8(log.readAll());
            lines = text.left(text.lastIndexOf('\n') + 1).split('\n', Qt::SkipEmptyParts);
        }
        if (lines.size() >= atLeast)
            break;
        QThread::msleep(20);
    } while (t.elapsed() < 180000);
    return lines;
}

FakeUnlockTool::FakeUnlockTool(const QByteArray& output, int status)
{
    QFile tool(m_dir.file(QStringLiteral("diskutil")));
    EXPECT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.write("#!/bin/sh\nd=\"$(dirname \"$0\")\"\nprintf '%s\\n' \"$@\" >> \"$d/args\"\ncat > \"$d/stdin\"\n"
               "printf '%s' '" + output + "'\nexit " + QByteArray::number(status) + "\n");
    tool.close();
    tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("SALVORA_TOOLS_DIR", m_dir.path().toUtf8());
}

FakeUnlockTool::~FakeUnlockTool()
{
    qunsetenv("SALVORA_TOOLS_DIR");
}

QByteArray FakeUnlockTool::Arguments() const
{
    return FileContents(m_dir.file(QStringLiteral("args")));
}

QByteArray FakeUnlockTool::Input() const
{
    return FileContents(m_dir.file(QStringLiteral("stdin")));
}
