/*
 * Completes the repair program's volume list and settles the name each record shows.
 * GetLogicalVolumes runs GetMainDriveVolumes, then walks the shared drive list. A volume with an
 * entry in the APFS list is filled from it by CompleteAPFSVolume. Other volumes go through
 * CompleteRepairVolume, which asks diskutil, and then OwnVolumeName, whose answer from the
 * volume's own sectors replaces the earlier name. The global drive, APFS and CoreStorage lists are
 * walked without taking a lock here, so the caller must hold it.
 */
#include "common/GetVol.h"

#include "common/DeviceNodeText.h"
#include "common/DiskSideLists.h"
#include "common/DiskToolText.h"
#include "common/DriveList.h"
#include "common/HfsVolumeIdentity.h"
#include "common/MbrChain.h"
#include "common/PropertyList.h"
#include "common/RepairDeviceList.h"
#include "common/SystemProbes.h"
#include "common/VolumeFields.h"
#include "common/VolumeNames.h"

#include <cstring>

namespace {

QStringList InfoLinesWith(const QString& bsdName, const char* filter)
{
    QStringList kept;
    for (const QString& line : DiskutilInfo(bsdName))
        if (line.contains(QLatin1String(filter)))
            kept.append(line);
    return kept;
}

bool RepairSystemIsProtected(const QString& systemRoot)
{
    const PropertyList version(systemRoot + QStringLiteral("/System/Library/CoreServices/SystemVersion.plist"));
    // The order of the two tests keeps csrutil from running on other releases. An absent version
    // file gives an empty version string and so false.
    return IsRepairProtectedRelease(version.Value(QStringLiteral("ProductVersion")).toString())
        && ParseIntegrityStatus(ToolOutputLines(QStringLiteral("csrutil"), {QStringLiteral("status")}));
}

// The system's name of the CoreStorage logical volume a record stands for.
QString LogicalVolumeDisk(const Drive& d)
{
    // Compares as many raw bytes as CoreStorageInfo holds, so LogicalVolumeId must be at least
    // that long and filled in the same form.
    for (const EFS_DRIVE* n = pEFS_DRIVEStart; n; n = n->pNext)
        if (std::memcmp(n->LogicalVolumeId, d.CoreStorageInfo, sizeof d.CoreStorageInfo) == 0)
            return QString::fromLatin1(GetTextField(n->LogicalDisk, sizeof n->LogicalDisk));
    return QString();
}

void SetText(char* field, size_t bytes, const QString& text)
{
    SetTextField(field, bytes, bytes - 1, text.toLatin1());
}

// "/dev/rdisk1s1" -> "disk1s1"
QString NodeName(const Drive& d)
{
    // The second remove drops every "r"; a name of the form disk1s1 has no other.
    return QString::fromLatin1(GetTextField(d.BsdName, sizeof d.BsdName)).remove(QStringLiteral("/dev/"))
        .remove(QLatin1Char('r'));
}

// The APFS list entry of a volume record, by the volume's system name.
const APFS_DRIVE* ApfsEntryOf(const Drive& vol)
{
    const QString bsd = NodeName(vol);
    // An empty name must match nothing, or a record without a node would pair with an entry whose
    // VolumeDisk is blank.
    for (const APFS_DRIVE* n = pAPFS_DRIVEStart; n; n = n->pNext)
        if (!bsd.isEmpty() && QString::fromLatin1(GetTextField(n->VolumeDisk, sizeof n->VolumeDisk)) == bsd)
            return n;
    return nullptr;
}

} // namespace

void SetRepairVolumeName(Drive* d, const QString& name)
{
    // Both fields are cleared first so that a shorter name leaves no tail of the old one.
    // dwNameBytes follows the DisplayName copy, because OwnVolumeName reads that field back with
    // it.
    std::memset(d->VolumeName, 0, sizeof d->VolumeName);
    std::memset(d->DisplayName, 0, sizeof d->DisplayName);
    SetUtf16Field(d->VolumeName, sizeof d->VolumeName, name);
    d->dwNameBytes = SetUtf16Field(d->DisplayName, sizeof d->DisplayName, name);
}

void GetVol::CompleteAPFSVolume(Drive* vol, const APFS_DRIVE& entry)
{
    const QString store = QString::fromLatin1(GetTextField(entry.StoreDisk, sizeof entry.StoreDisk));
    // The partition that is the container's physical store gets the encryption mark too, not just
    // the volume; the first match ends the search.
    for (Drive* d = pDriveListStart; d; d = d->pNext)
        if (!store.isEmpty() && NodeName(*d) == store) {
            d->repair.bApfsEncrypted = entry.bEncrypted;
            break;
        }
    RepairDriveFields& r = vol->repair;
    // The sizes are those of the target fields, so the entry's fields must be at least as large.
    std::memcpy(r.ContainerBsdName, entry.ContainerDisk, sizeof r.ContainerBsdName);
    std::memcpy(r.PhysicalStoreBsdName, entry.StoreDisk, sizeof r.PhysicalStoreBsdName);
    SetText(r.ContainerIdentifier, sizeof r.ContainerIdentifier, entry.ContainerIdentifier);
    SetText(r.VolumeIdentifier, sizeof r.VolumeIdentifier, entry.VolumeIdentifier);
    r.llContainerBytes = entry.llContainerBytes;
    r.llContainerFreeBytes = entry.llContainerFreeBytes;
    r.bApfsEncrypted = entry.bEncrypted;
    r.bApfsLocked = entry.bLocked;
    // The size is the whole container's, counted in 512-byte units whatever the disk's sector
    // size: 1 GiB gives 2097152. Volumes sharing a container therefore show the same size.
    vol->llSectorCount = static_cast<quint64>(entry.llContainerBytes) / 512;
    SetText(vol->SizeText, sizeof vol->SizeText, ApfsSizeText(entry.llContainerBytes));
    if (!entry.MountPoint.isEmpty())
        SetMountPoint(vol, entry.MountPoint);
    const QString node = QStringLiteral("/dev/") + QString::fromLatin1(GetTextField(entry.VolumeDisk, sizeof entry.VolumeDisk));
    // A volume without a usable name shows its node, such as "/dev/disk2s1", so the name is never
    // left empty.
    const bool unnamed = entry.VolumeName.isEmpty() || entry.VolumeName.contains(QLatin1String("Not applicable"));
    SetRepairVolumeName(vol, unnamed ? node : entry.VolumeName);
}

QList<PartitionInfo> GetVol::GetGUIDVolumeList(const Drive& disk)
{
    // Cuts six characters, which fits the raw form of the path: "/dev/rdisk3" becomes "disk3".
    const QString bsdName = DevicePathOf(disk).mid(6);
    const QStringList rows = ToolOutputLines(QStringLiteral("gpt"), {QStringLiteral("-r"), QStringLiteral("show"), bsdName});
    return FillGUIDVolumList(rows, disk.dwSectorSize);
}

QString GetVol::GetPartitionName(const QString& bsdName, const QString& /*devicePath*/)
{
    return LastValueOf(InfoLinesWith(bsdName, "Volume Name"), QStringLiteral("Volume Name:"), Qt::CaseInsensitive);
}

bool GetVol::IsWindowFormatedNTFS(const QString& bsdName)
{
    return NamesNtfs(InfoLinesWith(bsdName, "File System"));
}

QString GetVol::EncryptedVolumeName(const QString& bsdName)
{
    return LastValueOf(InfoLinesWith(bsdName, "Volume Name:"), QStringLiteral("Volume Name:"), Qt::CaseSensitive);
}

QString GetVol::UnMountedEncryptedVolumeName(const QString& bsdName)
{
    // This line is used for a locked volume, in place of the "Volume Name:" line that
    // EncryptedVolumeName reads.
    return LastValueOf(InfoLinesWith(bsdName, "Device / Media Name:"), QStringLiteral("Device / Media Name:"),
                       Qt::CaseSensitive);
}

void GetVol::AddGuidFreeSpace(const Drive& disk)
{
    for (const PartitionInfo& row : GetGUIDVolumeList(disk)) {
        if (!row.bNamed)
            continue;
        Drive* vol = AppendVolume(disk);
        vol->bScheme = 2;
        // The mark makes GetLogicalVolumes pass over the record, so the free-area name set below
        // is not replaced.
        vol->bFreeOrSystem = 1;
        vol->llStartSector = row.llStartSector;
        // Undoes the multiplication in FillGUIDVolumList and gives back the sector count of the
        // gpt row: 4096 * 512 / 512 = 4096. The sector size must not be zero.
        vol->llSectorCount = row.llSizeBytes / disk.dwSectorSize;
        vol->dwNameBytes = SetUtf16Field(vol->DisplayName, sizeof vol->DisplayName, row.Name);
        SetVolumeSizeText(vol, m_variant.bTerabyteSizes);
    }
}

void GetVol::CompleteRepairVolume(Drive* d)
{
    const QString bsdName = QString::fromLatin1(GetTextField(d->BsdName, sizeof d->BsdName));
    if (bsdName.isEmpty())
        return;
    const Drive* disk = FindDrive(d->dwParentId);
    // LoadRepairDeviceList set the disk's mark when diskutil listed CoreStorage on it; only then
    // is the volume's own partition type looked at.
    if (disk && disk->repair.bEncrypted
        && NamesCoreStorage(InfoLinesWith(bsdName, "Partition Type:")))
        SetFileSystemName(d, "ENCRYPTED");
    const QString name = GetPartitionName(bsdName, DevicePathOf(*d));
    if (name.isEmpty()) {
        // The system does not know the partition yet (its node comes later): the
        // volume is named by its own file system, not "Untitled Volume".
        const QString label = FileSystemLabel(*d);
        if (!label.isEmpty())
            SetRepairVolumeName(d, label);
        return;
    }
    // The system's text for a partition without a file system is no name: the walk's stays.
    if (!name.startsWith(QLatin1String("Not applicable")))
        SetRepairVolumeName(d, name);
    if (IsWindowFormatedNTFS(bsdName))
        SetVolumeFileSystem(d, kVolumeKindNtfs);
    // Only a CoreStorage volume whose logical disk is in the list goes on; for the rest the name
    // found above is final here.
    const QString logical = d->bCoreStorage ? LogicalVolumeDisk(*d) : QString();
    if (logical.isEmpty())
        return;
    const QString systemName = d->bCoreStorageUnlocked ? EncryptedVolumeName(logical)
                                                       : UnMountedEncryptedVolumeName(logical);
    // An empty answer keeps the name the CoreStorage listing gave.
    if (!systemName.isEmpty())
        SetRepairVolumeName(d, systemName);
    // From here the record carries the logical volume's node, so an "Untitled" text built by
    // OwnVolumeName shows that node instead of the partition's.
    SetTextField(d->BsdName, sizeof d->BsdName, 23, logical.toLatin1());
    d->repair.bEncrypted = 1;
}

QString OwnVolumeName(const Drive& d)
{
    qint64 offset = 0, size = 0;
    if (!VolumeByteRange(d, &offset, &size))
        return QString();
    const HfsVolumeIdentity identity = ReadHfsVolumeIdentity(DevicePathOf(d), offset, size);
    if (!identity.name.isEmpty())
        return identity.name;
    // A volume whose header was read but holds no name skips these tests and goes straight to
    // "Untitled" with its node.
    if (!identity.header) {
        // A volume whose own sectors say nothing (locked, or not HFS Plus) keeps a
        // name the system gave it; an HFS Plus one without any is told by its node.
        const QByteArray fs = GetTextField(d.FileSystemName, sizeof d.FileSystemName);
        QString current = GetUtf16Field(d.DisplayName, sizeof d.DisplayName, d.dwNameBytes);
        // Cuts at the first NUL, since "Untitled Volume" with a NUL behind it would not equal the
        // placeholder.
        current.truncate(current.indexOf(QChar(0)) < 0 ? current.size() : current.indexOf(QChar(0)));
        const bool placeholder = current.isEmpty() || current == GetVol::tr("Untitled Volume");
        if (!placeholder || (fs != "HFS+" && fs != "HFSX"))
            return QString();
    }
    return GetVol::tr("Untitled (%1)").arg(SystemDeviceNode(GetTextField(d.BsdName, sizeof d.BsdName)));
}

void GetVol::GetLogicalVolumes(const QString& systemRoot)
{
    // Set before the walk because AddGuidFreeSpace reads its size format from m_variant.
    m_variant = kRepairDiscovery;
    GetMainDriveVolumes(RepairSystemIsProtected(systemRoot));
    for (Drive* d = pDriveListStart; d; d = d->pNext) {
        const APFS_DRIVE* apfs = d->bApfs && d->dwParentId != 0 ? ApfsEntryOf(*d) : nullptr;
        if (apfs)
            CompleteAPFSVolume(d, *apfs);
        else if (d->dwParentId != 0 && d->bFreeOrSystem == 0)
            CompleteRepairVolume(d);
        // A record filled from the APFS list keeps the name given there. An APFS volume without an
        // entry goes on like any other volume.
        if (apfs || d->dwParentId == 0 || d->bFreeOrSystem != 0)
            continue;
        const QString name = OwnVolumeName(*d);
        if (!name.isEmpty())
            SetRepairVolumeName(d, name);
    }
}
