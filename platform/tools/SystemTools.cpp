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

namespace {

// The profiler's location: the bus in the top byte, then one nibble per port.
QString LocationId(const UsbAncestor& usb)
{
    quint32 value = static_cast<quint32>(usb.busNumber & 0xFF) << 24;
    int shift = 20;
    for (const QString& port : usb.portPath.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        if (shift < 0)
            break;
        value |= static_cast<quint32>(port.toUInt() & 0xF) << shift;
        shift -= 4;
    }
    return QStringLiteral("0x%1 / %2").arg(value, 8, 16, QLatin1Char('0')).arg(usb.deviceNumber);
}

QString ProfilerLine(int indent, const QString& label, const QString& value)
{
    return QString(indent, QLatin1Char(' ')) + label + QStringLiteral(": ") + OneLine(value).trimmed()
        + QLatin1Char('\n');
}

} // namespace

// Every USB device that holds a disk, with that disk under its media.
int SystemProfiler(const QStringList& args, ToolOutput* o)
{
    if (args != QStringList{QStringLiteral("SPUSBDataType")})
        return Refuse(QStringLiteral("system_profiler"), args, o);
    o->out += QStringLiteral("USB:\n\n    USB Bus:\n\n      Host Controller Driver: xhci_hcd\n\n");
    for (const BlockMedium& m : ListWholeMedia()) {
        const UsbAncestor& usb = m.usb;
        if (!usb.present)
            continue;
        const QString product = usb.product.isEmpty() ? QStringLiteral("USB Device") : usb.product;
        o->out += QStringLiteral("        ") + OneLine(product).trimmed() + QStringLiteral(":\n\n");
        o->out += ProfilerLine(10, QStringLiteral("Product ID"), QStringLiteral("0x") + usb.productId);
        o->out += ProfilerLine(10, QStringLiteral("Vendor ID"), QStringLiteral("0x") + usb.vendorId);
        if (!usb.serial.isEmpty())
            o->out += ProfilerLine(10, QStringLiteral("Serial Number"), usb.serial);
        if (!usb.manufacturer.isEmpty())
            o->out += ProfilerLine(10, QStringLiteral("Manufacturer"), usb.manufacturer);
        o->out += ProfilerLine(10, QStringLiteral("Location ID"), LocationId(usb));
        o->out += QStringLiteral("          Media:\n");
        o->out += QStringLiteral("            ") + OneLine(m.registryName).trimmed() + QStringLiteral(":\n");
        o->out += ProfilerLine(14, QStringLiteral("Removable Media"), m.removable ? QStringLiteral("Yes")
                                                                                : QStringLiteral("No"));
        o->out += ProfilerLine(14, QStringLiteral("BSD Name"), m.bsdName);
        o->out += QLatin1Char('\n');
    }
    return 0;
}
