/*
 * Turns the text report of diskutil into labelled entries for a dialog, with a drive record
 * correcting or replacing what the report says. DiskInfoDevice picks the name to ask about,
 * RunDiskInfo fetches the lines, and ReadDiskReport matches each line against a fixed key table
 * whose value kind decides how the text is rewritten. RecordReport builds similar entries from the
 * record alone, and ReadFreeSpace takes just a byte count from the same lines. Nothing is kept
 * between calls apart from constant tables and a compiled pattern.
 */
#include "common/DriveInfoReader.h"

#include "common/DeviceNodeText.h"
#include "common/Drive.h"
#include "common/SizeString.h"
#include "platform/ToolRunner.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

// The context must equal the one in the QT_TRANSLATE_NOOP marks below; with another one the lookup
// finds nothing and the English text comes back.
QString Tr(const char* text)
{
    return QCoreApplication::translate("DriveInformationDlg", text);
}

// Selects the case in ReadDiskReport that rewrites the value; Plain keeps the report's text.
enum class ValueKind { Plain, DeviceNode, VolumeName, YesNo, MountPoint, TypeWord, Owners, Bootable, Capacity, FreeCapacity, Ejectable };

// One row of the dialog: up to two spellings of the report's key (the second null when there is
// one), and the label and pane shown for it. The label is kept untranslated, because the table is
// static data built before a translator can be installed; Tr is applied when an entry is made.
struct ReportKey {
    const char* keys[2];
    const char* label;
    int pane;
    ValueKind kind;
};

// Searched in this order by containment, so "Volume Name:" never reaches the
// plain "Name:" row and "Partition Type:" never the plain "Type:" row.
const ReportKey kReportKeys[] = {
    {{"Device Identifier:", nullptr}, QT_TRANSLATE_NOOP("DriveInformationDlg", "Device Identifier : "), 1, ValueKind::Plain},
    {{"Device Node:", nullptr}, QT_TRANSLATE_NOOP("DriveInformationDlg", "Device Node : "), 2, ValueKind::DeviceNode},
    {{"Part Of Whole:", nullptr}, QT_TRANSLATE_NOOP("DriveInformationDlg", "Part Of Whole : "), 2, ValueKind::Plain},
    {{"Device / Media Name:", nullptr}, QT_TRANSLATE_NOOP("DriveInformationDlg", "Device / Media Name : "), 1, ValueKind::Plain},
    {{"Volume Name:", nullptr}, QT_TRANSLATE_NOOP("DriveInformationDlg", "Volume Name : "), 1, ValueKind::VolumeName},
    {{"Mounted:", nullptr}, QT_TRANSLATE_NOOP("DriveInformationDlg", "Mounted : "), 2, ValueKind::YesNo},
    {{"Mount Point:", nullptr}, QT_TRANSLATE_NOOP("DriveInformationDlg", "Mount Point : "), 1, ValueKind::MountPoint},
    {{"File System:", nullptr}, QT_TRANSLATE_NOOP("DriveInformationDlg", "File System : "), 1, ValueKind::Plain},
    {{"Partition Type:", nullptr}, QT_TRANSLATE_NOOP("DriveInformationDlg", "Partition Type : "), 1, ValueKind::Plain},
    {{"Type:", nullptr}, QT_TRANSLATE_NOOP("DriveInformationDlg", "Type : "), 2, ValueKind::TypeWord},
    {{"Name:", nullptr}, QT_TRANSLATE_NOOP("DriveInformationDlg", "Name : "), 2, ValueKind::Plain},
    {{"Journal:", nullptr}, QT_TRANSLATE_NOOP("DriveInformationDlg", "Journal : "), 2, ValueKind::Plain},
    {{"Owners:", nullptr}, QT_TRANSLATE_NOOP("DriveInformationDlg", "Owners : "), 2, ValueKind::Owners},
    {{"Volume UUID:", nullptr}, QT_TRANSLATE_NOOP("DriveInformationDlg", "Volume UUID : "), 2, ValueKind::Plain},
    {{"Bootable:", nullptr}, QT_TRANSLATE_NOOP("DriveInformationDlg", "Bootable : "), 1, ValueKind::Bootable},
    {{"Protocol:", nullptr}, QT_TRANSLATE_NOOP("DriveInformationDlg", "Protocol : "), 1, ValueKind::Plain},
    {{"Total Size:", "Volume Total Space:"}, QT_TRANSLATE_NOOP("DriveInformationDlg", "Drive Capacity : "), 1, ValueKind::Capacity},
    {{"Free Space:", "Available Space:"}, QT_TRANSLATE_NOOP("DriveInformationDlg", "Available Space : "), 1, ValueKind::FreeCapacity},
    {{"Ejectable: ", nullptr}, QT_TRANSLATE_NOOP("DriveInformationDlg", "Ejectable : "), 1, ValueKind::Ejectable},
};

const ReportKey* FindKey(const QString& line)
{
    for (const ReportKey& key : kReportKeys)
        for (const char* text : key.keys)
            if (text && line.contains(QLatin1String(text)))
                return &key;
    return nullptr;
}

// Removes each pair of blanks rather than folding it into one: two blanks between words vanish,
// three leave one.
QString DropDoubleBlanks(QString text)
{
    return text.replace(QLatin1String("  "), QString());
}

// Replaces the whole value by a translated word when it equals one, ignoring case.
QString TranslateWord(const QString& value, std::initializer_list<const char*> words)
{
    // The result takes the spelling of the list, so "Is Bootable" becomes the translation of "Is
    // bootable". Text that equals none of the words is returned as it came.
    for (const char* word : words)
        if (value.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
            return Tr(word);
    return value;
}

// The tool rounds its figure in decimal units, the records' size texts are cut
// in binary ones: the figure is made again from the byte count the report gives,
// so that the dialog says one size in one way ("1.40 MB", not "1.5 MB" beside it).
QString InRecordUnits(const QString& value)
{
    // Matches an opening bracket, digits and a blank, as in "(500107862016 Bytes)"; the rounded
    // figure before the bracket does not fit.
    static const QRegularExpression byteCount(QStringLiteral("\\((\\d+) "));
    const QRegularExpressionMatch match = byteCount.match(value);
    bool ok = false;
    const qint64 count = match.captured(1).toLongLong(&ok);
    // Without a byte count, or with one too large for 64 signed bits, the tool's own text stays.
    if (!match.hasMatch() || !ok)
        return value;
    unsigned char text[32];
    GetSizeString(count, text, 1);
    return QString::fromLatin1(reinterpret_cast<const char*>(text)) + QStringLiteral(" (") + QString::number(count)
        + QLatin1Char(' ') + Tr("Bytes)");
}

// The older report writes sizes in Gi, Mi and ki and ends the byte count with
// "B)"; both forms become the current one, without the exact sector count.
QString CapacityValue(QString value)
{
    const QString bytes = Tr("Bytes)");
    value.replace(QLatin1String("GB"), Tr("GB"));
    value.replace(QLatin1String("MB"), Tr("MB"));
    value.replace(QLatin1String("KB"), Tr("KB"));
    value.replace(QLatin1String("Bytes)"), bytes);
    value.replace(QLatin1String("Gi"), Tr("GB"));
    value.replace(QLatin1String("Mi"), Tr("MB"));
    value.replace(QLatin1String("ki"), Tr("KB"));
    value.replace(QLatin1String("B)"), bytes);
    // The split removes the separator, so it is appended again below; everything after the first
    // byte count, such as the sector count, is dropped.
    const QStringList pieces = DropDoubleBlanks(value).split(bytes, Qt::SkipEmptyParts);
    return InRecordUnits(pieces.value(0) + bytes);
}

QString DisplayName(const Drive& drive)
{
    return GetUtf16Field(drive.DisplayName, sizeof drive.DisplayName, drive.dwNameBytes);
}

// A volume's file system as the record names it, from its own boot sector or
// the copy it was found by; the system's probe may read neither, or name it
// otherwise. The line comes after the volume name when the report had none.
void NameFileSystemAsTheLists(DiskReport* report, const Drive& drive)
{
    const QString name = QString::fromLatin1(GetTextField(drive.FileSystemName, sizeof drive.FileSystemName));
    if (drive.dwParentId == 0 || name.isEmpty() || report->entries.isEmpty())
        return;
    const QString label = Tr(QT_TRANSLATE_NOOP("DriveInformationDlg", "File System : "));
    // Stays -1 when the report has neither a volume name nor a mount point; the new entry then
    // goes to index 0. Otherwise it follows the later of the two.
    qsizetype after = -1;
    for (qsizetype i = 0; i < report->entries.size(); ++i) {
        DetailEntry& e = report->entries[i];
        if (e.label == label) {
            e.value = name;
            return;
        }
        if (e.pane == 1 && (e.label == Tr(QT_TRANSLATE_NOOP("DriveInformationDlg", "Volume Name : ")) ||
                            e.label == Tr(QT_TRANSLATE_NOOP("DriveInformationDlg", "Mount Point : "))))
            after = i;
    }
    report->entries.insert(after + 1, DetailEntry{1, label, name, 2});
}

} // namespace

QString DiskInfoDevice(const Drive& drive)
{
    // The order of the tests matters: the startup volume is asked for by its mount point even if
    // it has a BSD name, and a BSD name wins over the partition-map test, so a map entry is
    // refused only when it has no such name.
    if (drive.bStartupVolume == 1)
        return QStringLiteral("/");
    const QByteArray bsd = GetTextField(drive.BsdName, sizeof drive.BsdName);
    if (!bsd.isEmpty())
        return QString::fromLatin1(bsd);
    // A partition-map entry has no device the tool could report on.
    if (drive.bScheme != 0)
        return QString();
    return GetUtf16Field(drive.DevicePath, sizeof drive.DevicePath, drive.dwDevicePathBytes);
}

QStringList RunDiskInfo(const QString& device)
{
    if (device.isEmpty())
        return {};
    const ToolResult result = RunTool(QStringLiteral("diskutil"), {QStringLiteral("info"), device});
    if (!result.ok())
        return {};
    // A final newline leaves an empty last line; the readers below skip it because it holds no
    // key.
    return QString::fromUtf8(result.out).split(QLatin1Char('\n'));
}

DiskReport ReadDiskReport(const QStringList& lines, const Drive& drive)
{
    DiskReport report;
    for (const QString& raw : lines) {
        QString line = raw;
        line.remove(QLatin1Char('\r'));
        const ReportKey* key = FindKey(line);
        if (!key)
            continue;
        // The first piece is the key and the second the value, still with its padding blanks. A
        // key with nothing behind it gives one piece and no entry.
        const QStringList pieces = line.split(QLatin1String(": "), Qt::SkipEmptyParts);
        if (pieces.size() < 2)
            continue;
        DetailEntry entry;
        entry.pane = key->pane;
        entry.label = Tr(key->label);
        entry.value = DropDoubleBlanks(pieces[1].trimmed());
        switch (key->kind) {
        case ValueKind::Plain:
            break;
        case ValueKind::DeviceNode:
            // The tool names our stand-in device; the user looks for this system's node.
            entry.value = SystemNodeOf(entry.value);
            break;
        case ValueKind::VolumeName:
            // The report's text is replaced even when the record's name is empty, unlike the mount
            // point below, which falls back to the report.
            entry.value = DisplayName(drive);
            break;
        case ValueKind::MountPoint: {
            // The real mount point: the record's own, else the report's.
            const QString mounted = GetUtf16Field(drive.MountPoint, sizeof drive.MountPoint, drive.dwMountPointBytes);
            if (!mounted.isEmpty())
                entry.value = mounted;
            break;
        }
        case ValueKind::TypeWord:
            entry.value = TranslateWord(entry.value, {"Generic"});
            break;
        case ValueKind::Owners:
            entry.value = TranslateWord(entry.value, {"Enabled", "Disabled"});
            break;
        case ValueKind::Bootable:
            entry.value = TranslateWord(entry.value, {"Is bootable", "Not bootable"});
            break;
        case ValueKind::FreeCapacity:
            // This continue goes on with the next line of the report, so a volume that is not
            // mounted gets no entry for free space.
            if (drive.bMounted != 1)
                continue;
            // Starts from the raw piece, not from entry.value: CapacityValue does its own removal
            // of double blanks after the units are replaced.
            entry.value = CapacityValue(pieces[1].trimmed());
            break;
        case ValueKind::Capacity:
            entry.value = CapacityValue(pieces[1].trimmed());
            break;
        case ValueKind::YesNo:
        case ValueKind::Ejectable:
            // Looks for the word anywhere in the value, so "Not applicable" counts as No. Text
            // with neither word stays as it is, and for the ejectable line the icon then stays
            // empty.
            if (entry.value.contains(QLatin1String("Yes"))) {
                entry.value = Tr("Yes");
                if (key->kind == ValueKind::Ejectable)
                    report.icon = QStringLiteral(":/images/DriveWindow/img_ExternalDrive.png");
            }
            if (entry.value.contains(QLatin1String("No"))) {
                entry.value = Tr("No");
                if (key->kind == ValueKind::Ejectable)
                    report.icon = QStringLiteral(":/images/DriveWindow/img_Drive.png");
            }
            break;
        }
        report.entries.append(entry);
    }
    // Has to follow the loop, since it looks through the finished entries for the line to correct
    // or the place to insert.
    NameFileSystemAsTheLists(&report, drive);
    return report;
}

DiskReport RecordReport(const Drive& drive)
{
    DiskReport report;
    if (drive.dwParentId == 0)
        return report;
    // Leaves out a line whose value is empty, so a volume without a name has no name entry.
    const auto add = [&report](const char* label, const QString& value) {
        if (!value.isEmpty())
            report.entries.append({1, Tr(label), value, 2});
    };
    add(QT_TRANSLATE_NOOP("DriveInformationDlg", "Device Identifier : "),
        QString::fromLatin1(GetTextField(drive.BsdName, sizeof drive.BsdName)));
    add(QT_TRANSLATE_NOOP("DriveInformationDlg", "Volume Name : "), DisplayName(drive));
    add(QT_TRANSLATE_NOOP("DriveInformationDlg", "File System : "),
        QString::fromLatin1(GetTextField(drive.FileSystemName, sizeof drive.FileSystemName)));
    // A record without a sector size is counted in 512-byte sectors: 976773168 sectors give
    // 500107862016 bytes.
    const quint64 bytes = drive.llSectorCount * (drive.dwSectorSize ? drive.dwSectorSize : 512);
    // The value always holds the byte count, so this line appears even when SizeText is empty.
    add(QT_TRANSLATE_NOOP("DriveInformationDlg", "Drive Capacity : "),
        QString::fromLatin1(GetTextField(drive.SizeText, sizeof drive.SizeText)) + QStringLiteral(" (") +
            QString::number(bytes) + QLatin1Char(' ') + Tr("Bytes)"));
    return report;
}

quint64 ReadFreeSpace(const QStringList& lines)
{
    for (const QString& line : lines) {
        if (!line.contains(QLatin1String("Free Space:")) && !line.contains(QLatin1String("Available Space:")))
            continue;
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A volume line's key is one word longer than a plain line's.
        const bool volumeLine = line.contains(QLatin1String("Volume Free Space:"))
            || line.contains(QLatin1String("Volume Available Space:"));
        // "Free Space: 12.3 GB (12300000000 Bytes)" splits into words with the count at index 4
        // and its unit at 5; a leading "Volume" moves both up by one.
        const int numberAt = volumeLine ? 5 : 4;
        if (words.size() < numberAt + 2)
            continue;
        const QString unit = QString(words[numberAt + 1]).remove(QLatin1Char(')'));
        if (!unit.contains(volumeLine ? QLatin1String("Bytes") : QLatin1String("B"), Qt::CaseInsensitive))
            continue;
        bool ok = false;
        const quint64 bytes = QString(words[numberAt]).remove(QLatin1Char('(')).toULongLong(&ok);
        // The first line that fits decides, and a count that is no number gives 0 without trying
        // later lines.
        return ok ? bytes : 0;
    }
    return 0;
}
