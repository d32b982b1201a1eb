#include "platform/tools/StandIn.h"

#include "platform/MountInfo.h"

int Refuse(const QString& tool, const QStringList& args, ToolOutput* o)
{
    const QString call = (QStringList{tool} + args).join(QLatin1Char(' '));
    o->err += QStringLiteral("%1: \"%2\" is not available on this system.\n").arg(tool, call);
    return 1;
}

QString MountPointOf(const QString& devNumber)
{
    return MountPointOf(ReadMountInfo(), devNumber);
}

bool FindMediumForArgument(const QString& arg, BlockMedium* medium)
{
    if (SliceOfName(arg) >= 0)
        return FindMedium(arg, medium);
    if (!arg.startsWith(QLatin1Char('/')))
        return false;
    const QString devNumber = DevNumberMountedAt(ReadMountInfo(), arg);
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
