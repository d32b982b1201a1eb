#include "platform/tools/StandIn.h"

#include <QFile>

int Refuse(const QString& tool, const QStringList& args, ToolOutput* o)
{
    const QString call = (QStringList{tool} + args).join(QLatin1Char(' '));
    o->err += QStringLiteral("%1: \"%2\" is not available on this system.\n").arg(tool, call);
    return 1;
}

// /proc/self/mountinfo writes blanks and a few other bytes as \ooo.
static QString Unescape(const QString& field)
{
    QString s;
    for (int i = 0; i < field.size(); ++i) {
        bool ok = false;
        const int code = field.mid(i + 1, 3).toInt(&ok, 8);
        if (field.at(i) == QLatin1Char('\\') && i + 3 < field.size() && ok) {
            s += QChar(code);
            i += 3;
        } else {
            s += field.at(i);
        }
    }
    return s;
}

QString MountPointOf(const QString& devNumber)
{
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    if (devNumber.isEmpty() || !f.open(QIODevice::ReadOnly))
        return QString();
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() > 4 && QString::fromUtf8(parts[2]) == devNumber)
            return Unescape(QString::fromUtf8(parts[4]));
    }
    return QString();
}

static QString DevNumberMountedAt(const QString& path)
{
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QString found;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() > 4 && Unescape(QString::fromUtf8(parts[4])) == path)
            found = QString::fromUtf8(parts[2]);   // the last mount over a path is the visible one
    }
    return found;
}

bool FindMediumForArgument(const QString& arg, BlockMedium* medium)
{
    if (SliceOfName(arg) >= 0)
        return FindMedium(arg, medium);
    if (!arg.startsWith(QLatin1Char('/')))
        return false;
    const QString devNumber = DevNumberMountedAt(arg);
    if (devNumber.isEmpty())
        return false;
    for (const BlockMedium& whole : ListWholeMedia()) {
        if (whole.devNumber == devNumber) {
            *medium = whole;
            return true;
        }
        for (const BlockMedium& p : ListPartitions(whole))
            if (p.devNumber == devNumber) {
                *medium = p;
                return true;
            }
    }
    return false;
}

QString HumanSize(qint64 bytes)
{
    static const char* const kUnits[] = {"B", "KB", "MB", "GB", "TB", "PB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    while (value >= 1000.0 && unit < 5) {
        value /= 1000.0;
        ++unit;
    }
    return unit == 0 ? QStringLiteral("%1 B").arg(bytes)
                     : QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(kUnits[unit]));
}

qint64 InBlocks(qint64 sectors512, quint32 blockSize)
{
    return blockSize >= 512 ? sectors512 / (blockSize / 512) : sectors512;
}

QString OneLine(const QString& text)
{
    QString s = text;
    for (QChar& c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    return s;
}
