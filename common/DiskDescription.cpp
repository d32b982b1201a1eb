#include "common/DiskDescription.h"

#include "common/GetVol.h"
#include "common/MbrChain.h"
#include "platform/ToolRunner.h"

#include <QStringList>

namespace {

const QLatin1String kNoFileSystem("Not applicable (no file system)");

bool Has(const QString& s, const char* text)
{
    return s.contains(QLatin1String(text), Qt::CaseInsensitive);
}

QString SecondPart(const QString& line)
{
    const QStringList parts = line.split(QLatin1String(": "), Qt::SkipEmptyParts);
    return parts.size() >= 2 ? parts[1] : QString();
}

QString ValueOf(const QString& line)
{
    return SecondPart(line).remove(QLatin1String("  "));
}

quint8 KindOf(const QString& personality)
{
    if (Has(personality, "HFS+"))
        return kVolumeKindHfsPlus;
    if (Has(personality, "FAT32"))
        return kVolumeKindFat;
    if (Has(personality, "ExFAT"))
        return kVolumeKindExfat;
    if (Has(personality, "NTFS"))
        return kVolumeKindNtfs;
    if (Has(personality, "APFS"))
        return kVolumeKindApfs;
    // Tested after HFS+, which they would also match.
    if (Has(personality, "HFS"))
        return kVolumeKindHfs;
    if (Has(personality, "ISO 9660"))
        return kVolumeKindIso9660;
    // Any other file system (ext4, ...) is none we read: not FAT.
    return Has(personality, "UDF") ? kVolumeKindUdf : kVolumeKindUnknown;
}

// A size line ends the reading once it carries its unit; true then.
bool ReadSizeLine(const QString& line, DiskDescription& d)
{
    const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const bool volumeSpace = line.contains(QLatin1String("Volume Total Space:"));
    const int at = volumeSpace ? 5 : 4;
    if (parts.size() < at + 2)
        return false;
    const QString number = QString(parts[at]).remove(QLatin1Char('('));
    const QString unit = QString(parts[at + 1]).remove(QLatin1Char(')'));
    if (!Has(unit, volumeSpace ? "Bytes" : "B"))
        return false;
    bool ok = false;
    if (number.toLongLong(&ok) == 0 || !ok)
        d.skip = true;
    return true;
}

} // namespace

DiskDescription ParseDiskDescription(const QString& output)
{
    DiskDescription d;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("Volume Name:"))) {
            if (Has(line, "Not applicable (no file system)"))
                d.noFileSystem = true;
            const QStringList parts = line.split(QLatin1String(": "), Qt::SkipEmptyParts);
            if (parts.size() >= 2)
                d.volumeName = QString(parts[1]).remove(QLatin1String("  ")).trimmed();
        } else if (line.contains(QLatin1String("Mount Point:"))) {
            const QString mount = QString(line).remove(QLatin1String("Mount Point:")).trimmed();
            if (mount.startsWith(QLatin1String("/private/var/"), Qt::CaseInsensitive))
                d.skip = true;
        } else if (line.contains(QLatin1String("Mounted:"))) {
            if (line.contains(kNoFileSystem, Qt::CaseInsensitive))
                d.noFileSystem = true;
        } else if (line.contains(QLatin1String("Partition Type:"))) {
            const QString type = ValueOf(line);
            if (Has(type, "Apple_Boot"))
                d.noFileSystem = true;
            else if (Has(type, "EFI"))
                d.skip = true;
            else if (Has(type, "Apple_CoreStorage"))
                d.noFileSystem = false;
        } else if (line.contains(QLatin1String("File System Personality:"))
                   || line.contains(QLatin1String("File System:"))) {
            d.volumeKind = KindOf(ValueOf(line));
        } else if (line.contains(QLatin1String("Total Size:"))
                   || line.contains(QLatin1String("Volume Total Space:"))) {
            if (ReadSizeLine(line, d))
                break;
        }
    }
    return d;
}

void DescribeDiskByTool(const Drive& disk, quint8 checkedKind)
{
    const QString bsdName = DevicePathOf(disk).remove(QLatin1String("/dev/r"));
    const ToolResult r = RunTool(QStringLiteral("diskutil"), {QStringLiteral("info"), bsdName});
    const DiskDescription d = ParseDiskDescription(QString::fromUtf8(r.out));
    if (d.skip)
        return;
    LogicalDriveInfo* rec = AppendLogicalDrive();
    rec->llPartEnd = disk.llTotalBytes / disk.dwSectorSize;
    rec->bVolumeKind = d.volumeKind != kVolumeKindUnknown ? d.volumeKind : checkedKind;
    rec->bPartType = rec->bVolumeKind == kVolumeKindFat ? 11 : 0;
    const QString name = d.volumeName.isEmpty() || d.noFileSystem ? bsdName : d.volumeName;
    SetUtf16Field(rec->PartName, sizeof rec->PartName, name.left(64));
}
