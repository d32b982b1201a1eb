#pragma once
#include "TestSupport.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

// A report in the disk tool's layout: labels padded to one column.
inline QStringList Report(const QStringList& lines)
{
    QStringList report;
    for (const QString& line : lines) {
        const int colon = line.indexOf(QLatin1Char(':'));
        report.append(QStringLiteral("   ") + line.left(colon + 1).leftJustified(29) + line.mid(colon + 2));
    }
    return report;
}

// Fake disk tool and quick check while the object lives: "info X" prints the
// file info-X ("/" written "_"), the quick check prints the file quick; both
// log their arguments.
struct FakeDetailsTools {
    TempDir dir;
    FakeDetailsTools()
    {
        WriteScriptTool(dir.path(), QStringLiteral("diskutil"),
                        "f=\"$(dirname \"$0\")/info-$(printf '%s' \"$2\" | tr / _)\"\n[ -f \"$f\" ] && cat \"$f\"\n");
        WriteScriptTool(dir.path(), QStringLiteral("fsck_hfs"), "cat \"$(dirname \"$0\")/quick\"\n");
        qputenv("SALVORA_TOOLS_DIR", dir.path().toUtf8());
    }
    ~FakeDetailsTools() { qunsetenv("SALVORA_TOOLS_DIR"); }
    void Answer(const QString& name, const QStringList& lines) const
    {
        QFile f(dir.file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lines.join('\n').toUtf8() + '\n');
    }
    QStringList Calls(const QString& tool) const
    {
        return QString::fromUtf8(FileContents(dir.file(tool + QStringLiteral(".calls")))).split('\n', Qt::SkipEmptyParts);
    }
};
