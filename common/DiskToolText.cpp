#include "common/DiskToolText.h"

#include "platform/ToolRunner.h"

#include <QRegularExpression>

QStringList ToolOutputLines(const QString& tool, const QStringList& args, bool* ran)
{
    const ToolResult r = RunTool(tool, args);
    if (ran)
        *ran = r.ok();
    return r.ok() ? QString::fromUtf8(r.out).split(QLatin1Char('\n')) : QStringList();
}

QString FirstLineWith(const QStringList& lines, const QString& filter)
{
    for (const QString& line : lines)
        if (line.contains(filter))
            return line;
    return QString();
}

QString WithoutLabel(const QString& line, const QString& label)
{
    return QString(line).remove(label, Qt::CaseInsensitive).trimmed();
}

QString FirstValue(const QStringList& lines, const QString& filter, const QString& label)
{
    return WithoutLabel(FirstLineWith(lines, filter), label);
}

QString ValueAfter(const QString& line, const QString& separator)
{
    const QStringList parts = line.split(separator, Qt::SkipEmptyParts);
    return parts.size() > 1 ? parts.at(1).trimmed() : QString();
}

QStringList BlankParts(const QString& line)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return line.split(blanks, Qt::SkipEmptyParts);
}

QString WholeDiskOf(const QString& slice)
{
    QString rest = slice;
    rest.remove(QStringLiteral("disk"));
    const int s = rest.indexOf(QLatin1Char('s'));
    return QStringLiteral("disk") + (s >= 0 ? rest.left(s) : rest);
}

bool IsSliceOf(const QString& id, const QString& disk)
{
    const QString prefix = disk + QLatin1Char('s');
    if (disk.isEmpty() || !id.startsWith(prefix) || id.size() == prefix.size())
        return false;
    for (qsizetype i = prefix.size(); i < id.size(); ++i)
        if (!id.at(i).isDigit())
            return false;
    return true;
}
