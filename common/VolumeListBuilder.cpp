#include "common/GetVol.h"

#include "common/DiskToolText.h"
#include "common/DriveList.h"
#include "common/LinkedList.h"
#include "common/SystemProbes.h"
#include "common/VolumeInfo.h"
#include "common/VolumeNames.h"

namespace {

const QString kRawPrefix = QStringLiteral("/dev/r");

// The disk the system starts from. When the root volume lives on a synthesised
// disk (an APFS container), the disk that holds its booter partition counts.
QString StartupDiskName()
{
    const QStringList root = DiskutilInfo(QStringLiteral("/"));
    const QString startup = FirstValue(root, QStringLiteral("Part of Whole:"), QStringLiteral("Part of Whole:"));
    const QString booter = FirstValue(root, QStringLiteral("Booter Disk:"), QStringLiteral("Booter Disk:"));
    if (!booter.isEmpty() && booter.contains(QLatin1String("disk"), Qt::CaseInsensitive)
        && booter.compare(startup, Qt::CaseInsensitive) != 0)
        return WholeDiskOf(booter);
    return startup;
}

} // namespace

void GetVol::ListProtectedStartupDisk(Drive* disk, const QString& diskName)
{
    const QStringList listing = ToolOutputLines(QStringLiteral("diskutil"), {QStringLiteral("list")});
    for (const QString& id : ParseSliceIdentifiers(listing, diskName)) {
        const VolumeInfoFacts info = ParseVolumeInfo(DiskutilInfo(id));
        Drive* vol = AppendToolVolume(*disk, info, id, id);
        SetMountPoint(vol, info.mountPoint);
        vol->bMounted = info.mounted ? 1 : 0;
        vol->bSipProtected = disk->bSipProtected = 1;
    }
}

void GetVol::GetMainDriveVolumes()
{
    GetMainDriveVolumes(SystemIsProtected());
}

void GetVol::GetMainDriveVolumes(bool systemProtected)
{
    const QString startupDisk = StartupDiskName();

    FreeList(m_pVolumeStart, m_pVolumeEnd, &Drive::pNext);
    m_dwVolumeCount = 1;
    for (Drive* d = pDriveListStart; d; d = d->pNext) {
        if (d->dwKind != 1)
            continue;
        const QString name = DevicePathOf(*d).remove(kRawPrefix);
        if (systemProtected && name == startupDisk)
            ListProtectedStartupDisk(d, name);
        else
            SearchVolumeStandard(d);
    }
    AddAPFSVolumes(systemProtected);
    if (pDriveListStart && m_pVolumeStart) {
        AppendToDriveList(m_pVolumeStart);
        m_pVolumeStart = m_pVolumeEnd = nullptr;
    }
    GetExactVolumeName();
    if (m_variant.bSystemVolumeNames) {
        GetVolumeNameList();
        UpdateVolumeNames();
    }
    ApplyCoreStorageVolumes();
}
