/*
 * Reads the USB section of system_profiler's text report and passes serial number and maker on to
 * the matching whole-disk record. GetUSBSerialNumber runs the tool and replaces the list held by
 * List(); TakeUsbSerialNumber only looks things up there, so it finds nothing until a run has
 * succeeded. In between, ReadDevices cuts the report into devices and ParseUsbSerialNumbers
 * decides which of them become entries.
 */
#include "common/UsbSerialNumbers.h"

#include "common/DiskToolText.h"
#include "common/GetVol.h"
#include "platform/ToolRunner.h"

#include <QStringList>

#include <cstring>

namespace {

struct UsbDevice {
    QString vendorId, productId, serial, manufacturer, location, bsdName;

    // The device as one line: "vendor:product serial disk location (maker)".
    QString Line() const
    {
        // The filters search this text, so its layout matters: the blanks around a field let " en2
        // " match a whole word, and the brackets mark the maker.
        return vendorId + QLatin1Char(':') + productId + QLatin1Char(' ') + serial + QLatin1Char(' ') + bsdName
            + QLatin1Char(' ') + location + QStringLiteral(" (") + manufacturer + QLatin1Char(')');
    }
};

// The third blank-separated word, as the report's identifier lines give their value.
QString ThirdWord(const QString& line)
{
    return BlankParts(line).value(2);
}

QString AfterColon(const QString& line)
{
    const int colon = line.indexOf(QStringLiteral(": "));
    return colon < 0 ? QString() : line.mid(colon + 2).trimmed();
}

// A whole disk's name holds exactly one "s": disk2, not disk2s1.
bool IsWholeDiskName(const QString& name)
{
    return name.count(QLatin1Char('s')) == 1 && name.size() > 4;
}

// Each device's block runs from its "Product ID:" line to the next device's.
QList<UsbDevice> ReadDevices(const QByteArray& report)
{
    QList<UsbDevice> devices;
    for (const QString& line : QString::fromLatin1(report).split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("Product ID:"))) {
            devices.append(UsbDevice());
            devices.last().productId = ThirdWord(line);
        }
        // Lines ahead of the first "Product ID:" line belong to no device.
        if (devices.isEmpty())
            continue;
        UsbDevice& d = devices.last();
        if (line.contains(QLatin1String("Vendor ID:")))
            d.vendorId = ThirdWord(line);
        else if (line.contains(QLatin1String("Serial Number:")))
            d.serial = ThirdWord(line);
        else if (line.contains(QLatin1String("Manufacturer:")))
            d.manufacturer = AfterColon(line);
        else if (line.contains(QLatin1String("Location ID:")))
            d.location = AfterColon(line);
        else if (line.contains(QLatin1String("BSD Name:")) && d.bsdName.isEmpty() && IsWholeDiskName(ThirdWord(line)))
            d.bsdName = ThirdWord(line);
    }
    return devices;
}

// Searches the whole device line, case-sensitively, so a listed word in the serial number drops
// the device just as one in the maker does.
bool PassesMakerFilters(const QString& line)
{
    static const char* const kDropped[] = {
        " en2 ", "(Apple, Inc.)", "(Apple Inc.)", "(Apple, Inc)", "(Apple Computer, Inc.)", "Apple Computer", "Inc",
        "PixArt", "Microsoft", "Logitech", "Zebronics", "Quantum", "Rapoo", "LITEON", "Primax",
    };
    for (const char* text : kDropped)
        if (line.contains(QLatin1String(text)))
            return false;
    return true;
}

void SetField(char* field, size_t bytes, const QString& text)
{
    std::memset(field, 0, bytes);
    const QByteArray l1 = text.toLatin1();
    // Text that leaves no room for the terminator is not cut but left out: a field of 128 bytes
    // takes up to 127 characters, and longer text leaves it empty.
    if (!l1.isEmpty() && static_cast<size_t>(l1.size()) < bytes)
        std::memcpy(field, l1.constData(), static_cast<size_t>(l1.size()));
}

QList<USBSerialNumberInfo>& List()
{
    static QList<USBSerialNumberInfo> list;
    return list;
}

} // namespace

QList<USBSerialNumberInfo> ParseUsbSerialNumbers(const QByteArray& report)
{
    QList<USBSerialNumberInfo> entries;
    QStringList keptSerials;
    for (const UsbDevice& d : ReadDevices(report)) {
        const QString line = d.Line();
        if (d.bsdName.isEmpty() || !PassesMakerFilters(line))
            continue;
        // An empty serial must not reach keptSerials: every line contains the empty string, so all
        // later devices would count as seen. With a one-word maker the line has seven words if the
        // location is "0x14100000 / 5" and four, too few, if there is none.
        if (d.serial.isEmpty() || d.serial == QLatin1String("000000000000") || BlankParts(line).size() < 6)
            continue;
        bool seen = false;
        // Kept serials are looked for anywhere in the line, so with 1234 kept a later device with
        // A12345 is dropped too; the first device in the report wins.
        for (const QString& serial : keptSerials)
            seen = seen || line.contains(serial);
        if (seen)
            continue;
        keptSerials.append(d.serial);
        USBSerialNumberInfo e;
        SetField(e.SerialNumber, sizeof e.SerialNumber, d.serial);
        SetField(e.Manufacturer, sizeof e.Manufacturer, QString(d.manufacturer).remove(QLatin1Char('(')).remove(QLatin1Char(')')).simplified());
        SetField(e.BsdName, sizeof e.BsdName, d.bsdName);
        entries.append(e);
    }
    return entries;
}

void GetUSBSerialNumber()
{
    const ToolResult r = RunTool(QStringLiteral("system_profiler"), {QStringLiteral("SPUSBDataType")});
    // Disk names follow the attached disks: a list kept from a report that named
    // none would give a gone stick's serial number to the next disk of its name.
    if (!r.ok())
        return;
    List() = ParseUsbSerialNumbers(r.out);
}

const QList<USBSerialNumberInfo>& USBSerialNumbers()
{
    return List();
}

// Whole names are compared, so disk2 does not take the entry of disk20. Without an entry the
// record stays unchanged. The copies take all 128 bytes, so the fields in repair must be at least
// that large.
void TakeUsbSerialNumber(Drive* disk)
{
    const QByteArray bsd = DevicePathOf(*disk).remove(QStringLiteral("/dev/r")).trimmed().toLatin1();
    for (const USBSerialNumberInfo& e : List())
        if (GetTextField(e.BsdName, sizeof e.BsdName) == bsd) {
            std::memcpy(disk->repair.UsbSerialNumber, e.SerialNumber, sizeof e.SerialNumber);
            std::memcpy(disk->repair.UsbManufacturer, e.Manufacturer, sizeof e.Manufacturer);
            disk->bExternal = 1;
            return;
        }
}
