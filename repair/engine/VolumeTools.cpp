#include "repair/engine/VolumeTools.h"

#include "common/DeviceNodeText.h"
#include "common/DriveRows.h"

#include <cstdio>

VolumePlace VolumePlaceOf(const Drive& drive)
{
    VolumePlace v;
    const quint32 sectorSize = drive.dwSectorSize;
    const bool usable = sectorSize >= 512 && sectorSize <= 65536 && (sectorSize & (sectorSize - 1)) == 0;
    v.sectorSize = usable ? sectorSize : 512;
    v.startSector = drive.bFileSystem == 1 ? HfsStartSector(drive) : drive.llStartSector;
    v.sectorCount = drive.llSectorCount;
    // A record whose volume would end beyond 64-bit bytes holds no usable volume.
    const quint64 maxSectors = quint64(INT64_MAX) / v.sectorSize;
    if (v.startSector > maxSectors || v.sectorCount > maxSectors - v.startSector)
        v.startSector = v.sectorCount = 0;
    v.devicePath = GetUtf16Field(drive.DevicePath, sizeof drive.DevicePath, drive.dwDevicePathBytes);
    v.coreStorage = drive.bCoreStorage != 0;
    // The system tools name a volume by its device node, an image by its path.
    const QString bsd = QString::fromLatin1(GetTextField(drive.BsdName, sizeof drive.BsdName));
    v.deviceNode = bsd.isEmpty() ? v.devicePath : QStringLiteral("/dev/") + bsd;
    v.volumeName = RecordDisplayName(drive);
    return v;
}

MountState MountStateOf(const QString& deviceNode)
{
    const ToolResult info = RunTool(QStringLiteral("diskutil"), {QStringLiteral("info"), deviceNode});
    for (const QByteArray& line : info.out.split('\n')) {
        if (!line.contains("Mounted:"))
            continue;
        const QString value = QString::fromUtf8(line).remove(QStringLiteral("Mounted:")).trimmed();
        if (value.compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0)
            return MountState::Mounted;
        // A volume without a file system the system reads cannot be mounted.
        if (value.compare(QLatin1String("No"), Qt::CaseInsensitive) == 0
            || value.startsWith(QLatin1String("Not applicable"), Qt::CaseInsensitive))
            return MountState::NotMounted;
        return MountState::Unknown;
    }
    return MountState::Unknown;
}

ToolResult RunEchoed(const QString& tool, const QStringList& args, int timeoutMs)
{
    // The devices as this system names them: the stand-in names exist only inside the program.
    const QString line = WithSystemDeviceNames((QStringList{tool} + args).join(QLatin1Char(' ')));
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
    return RunTool(tool, args, timeoutMs);
}
