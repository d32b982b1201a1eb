#include "platform/tools/StandIn.h"

#include <QFile>

#include <sys/utsname.h>

namespace {

QString OsRelease(const QString& key)
{
    QFile f(QStringLiteral("/etc/os-release"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key.toUtf8() + '='))
            return QString::fromUtf8(line.mid(key.size() + 1)).remove(QLatin1Char('"')).trimmed();
    return QString();
}

} // namespace

int SwVers(const QStringList& args, ToolOutput* o)
{
    if (!args.isEmpty())
        return Refuse(QStringLiteral("sw_vers"), args, o);
    utsname u{};
    uname(&u);
    o->out += QStringLiteral("ProductName:\t%1\n").arg(OsRelease(QStringLiteral("NAME")));
    o->out += QStringLiteral("ProductVersion:\t%1\n").arg(OsRelease(QStringLiteral("VERSION_ID")));
    o->out += QStringLiteral("BuildVersion:\t%1\n").arg(QString::fromUtf8(u.release));
    return 0;
}

// Linux has no system integrity protection to report.
int Csrutil(const QStringList& args, ToolOutput* o)
{
    if (args != QStringList{QStringLiteral("status")})
        return Refuse(QStringLiteral("csrutil"), args, o);
    o->out += QStringLiteral("System Integrity Protection status: disabled.\n");
    return 0;
}

// The registry's model and serial number of every disk that reports both.
int Ioreg(const QStringList& args, ToolOutput* o)
{
    if (args != QStringList{QStringLiteral("-l")})
        return Refuse(QStringLiteral("ioreg"), args, o);
    o->out += QStringLiteral("+-o Root  <class IORegistryEntry>\n");
    for (const BlockMedium& m : ListWholeMedia()) {
        const QString model = OneLine(m.model).remove(QLatin1Char('"')).trimmed();
        const QString serial = OneLine(m.serial).remove(QLatin1Char('"')).trimmed();
        if (model.isEmpty() || serial.isEmpty())
            continue;
        o->out += QStringLiteral("  +-o %1  <class IOBlockStorageDevice>\n").arg(m.sysName);
        o->out += QStringLiteral("    | {\n");
        o->out += QStringLiteral("    |   \"Model\" = \"") + model + QStringLiteral("\"\n");
        o->out += QStringLiteral("    |   \"Serial Number\" = \"") + serial + QStringLiteral("\"\n");
        o->out += QStringLiteral("    | }\n");
    }
    return 0;
}
