/*
 * Runs the system's command-line disk tools, picks facts out of their text and writes them into
 * the Drive records of the volume list. The free functions parse lines or set single fields; the
 * GetVol methods run the tools and walk the list from pDriveListStart. AddAPFSVolumes adds records
 * for APFS volumes, while CompleteMBRVolumes fills in records that are there.
 * ApplyCoreStorageVolumes finds its records by BsdName and reads bSipProtected, so it has to
 * follow the steps that set them, and it ends by emitting OnLoadingFinish.
 */
#include "common/SystemProbes.h"

#include "common/DiskSideLists.h"
#include "common/DiskToolText.h"
#include "common/DriveList.h"
#include "common/FileSystemCodes.h"
#include "common/GetVol.h"
#include "common/PartitionProbes.h"
#include "common/SizeString.h"
#include "common/VolumeFields.h"
#include "common/VolumeInfo.h"

#include <cstring>

namespace {

// A disk's raw device is this prefix plus its identifier: /dev/rdisk2s1 without it is disk2s1, the
// form diskutil takes.
const QString kRawPrefix = QStringLiteral("/dev/r");

QString Field(const char* field, size_t bytes)
{
    return QString::fromLatin1(GetTextField(field, bytes));
}

QString BsdNameOf(const Drive& d)
{
    return Field(d.BsdName, sizeof d.BsdName);
}

void SetBsdName(Drive* d, const QString& name)
{
    SetTextField(d->BsdName, sizeof d->BsdName, 23, name.toLatin1());
}

// A volume whose file system the tool does not name gets no name and the
// code of a volume tagged with nothing.
void SetFileSystemKind(Drive* vol, int kind)
{
    vol->bFileSystem = kDriveUnnamed;
    static const struct { int kind; quint8 code; const char* name; } kNames[] = {
        {VolumeInfoFacts::HfsPlus, kDriveHfsPlus, "HFS+"}, {VolumeInfoFacts::Fat, kDriveFat, "FAT"},
        {VolumeInfoFacts::Exfat, kDriveExFat, "ExFAT"},    {VolumeInfoFacts::Ntfs, kDriveNtfs, "NTFS"},
        {VolumeInfoFacts::Apfs, kDriveApfs, "APFS"},
    };
    vol->bPartitionType = 0;
    for (const auto& n : kNames)
        if (n.kind == kind) {
            vol->bFileSystem = n.code;
            SetFileSystemName(vol, n.name);
        }
}

// AddAPFSVolumesOfDisk sets bSipProtected on the start-up volume and on its whole disk alike; the
// parent id tells the two apart, so the disk's own record is refused here.
bool IsProtectedStartupRecord(const Drive& d)
{
    return d.bSipProtected == 1 && d.dwParentId != 0;
}

// AppendToolVolume stores BsdName with the raw prefix, while PhysicalDisk holds a bare name. For a
// protected start-up record the prefix is taken off first, so /dev/rdisk1s1 matches disk1s1; any
// other record has to hold exactly the name in PhysicalDisk.
bool MatchesPhysicalVolume(const Drive& d, const EFS_DRIVE& n)
{
    const QString physical = Field(n.PhysicalDisk, sizeof n.PhysicalDisk);
    if (physical.isEmpty())
        return false;   // an unnamed store would match every record without an identifier
    QString bsd = BsdNameOf(d);
    if (IsProtectedStartupRecord(d))
        bsd = bsd.remove(kRawPrefix, Qt::CaseInsensitive).trimmed();
    return bsd.compare(physical, IsProtectedStartupRecord(d) ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
}

void SetCoreStorageName(Drive* d, const EFS_DRIVE& n)
{
    std::memcpy(d->CoreStorageInfo, n.LogicalVolumeId, sizeof d->CoreStorageInfo);
    const QString name = GetUtf16Field(n.LvName, sizeof n.LvName, n.dwLvNameBytes);
    if (!name.isEmpty()) {
        std::memset(d->DisplayName, 0, sizeof d->DisplayName);
        d->dwNameBytes = SetUtf16Field(d->DisplayName, sizeof d->DisplayName, name);
    }
    d->bCoreStorage = 1;
}

// Turns the record of a partition into one for the unlocked logical disk on it: identifier, raw
// path, sector count and start all become the logical disk's. Code that runs later and needs the
// physical device has to use PhysicalDevicePath.
void ApplyLogicalVolume(Drive* d, const EFS_DRIVE& n, bool terabytes)
{
    const QString logical = Field(n.LogicalDisk, sizeof n.LogicalDisk);
    if (ProbeMountPoint(logical) == QLatin1String("/"))
        d->bStartupVolume = 1;
    SetBsdName(d, logical);
    SetCoreStorageName(d, n);
    const bool protectedStartup = IsProtectedStartupRecord(*d);
    // The physical path has to be filled before DevicePath is overwritten below. A protected
    // start-up record gets the whole disk of its physical store; any other gets a copy of the old
    // path, which needs DevicePath to be at least as large as PhysicalDevicePath.
    std::memset(d->PhysicalDevicePath, 0, sizeof d->PhysicalDevicePath);
    if (protectedStartup)
        SetUtf16Field(d->PhysicalDevicePath, sizeof d->PhysicalDevicePath,
                      kRawPrefix + WholeDiskOf(Field(n.PhysicalDisk, sizeof n.PhysicalDisk)));
    else
        std::memcpy(d->PhysicalDevicePath, d->DevicePath, sizeof d->PhysicalDevicePath);
    std::memset(d->DevicePath, 0, sizeof d->DevicePath);
    d->dwDevicePathBytes = SetUtf16Field(d->DevicePath, sizeof d->DevicePath, kRawPrefix + logical);
    const quint32 sectSize = d->dwSectorSize ? d->dwSectorSize : 512;
    d->llSectorCount = n.llLogicalBytes / sectSize;
    d->llStartSector = 0;
    if (protectedStartup)
        SetVolumeSizeText(d, terabytes);
    d->bCoreStorageUnlocked = 1;
    const QByteArray fs = GetTextField(d->FileSystemName, sizeof d->FileSystemName);
    // Only the two exact tags are changed, so a record handled twice is not prefixed twice.
    // "Encrypted HFS+" is 14 characters and fits the 15 a file-system name may have.
    if (fs == "HFS+" || fs == "HFSX")
        SetFileSystemName(d, "Encrypted " + fs);
}

} // namespace

bool IsProtectedRelease(const QString& productVersion)
{
    return productVersion.contains(QLatin1String("10.13"), Qt::CaseInsensitive)
        || productVersion.contains(QLatin1String("10.14"), Qt::CaseInsensitive);
}

// The status line sets both flags to the same value, so the result is true only if the last word
// seen there was enabled and the file-system line did not end on disabled. No status line, or one
// with neither word, gives false; without a file-system line the status alone decides.
bool ParseIntegrityStatus(const QStringList& lines)
{
    const QString statusLabel = QStringLiteral("System Integrity Protection status:");
    const QString fsLabel = QStringLiteral("Filesystem Protections:");
    bool protectedState = false, statusSeen = false, fsProtections = true;
    for (const QString& line : lines) {
        if (line.contains(statusLabel)) {
            const QString v = WithoutLabel(line, statusLabel);
            if (v.contains(QLatin1String("enabled"), Qt::CaseInsensitive))
                protectedState = statusSeen = true;
            if (v.contains(QLatin1String("disabled"), Qt::CaseInsensitive))
                protectedState = statusSeen = false;
        } else if (line.contains(fsLabel)) {
            const QString v = WithoutLabel(line, fsLabel);
            if (v.contains(QLatin1String("enabled"), Qt::CaseInsensitive))
                fsProtections = true;
            if (v.contains(QLatin1String("disabled"), Qt::CaseInsensitive))
                fsProtections = false;
        }
    }
    return statusSeen && !fsProtections ? false : protectedState;
}

bool SystemIsProtected()
{
    const QString version = FirstValue(ToolOutputLines(QStringLiteral("sw_vers"), {}),
                                       QStringLiteral("ProductVersion:"), QStringLiteral("ProductVersion:"));
    return IsProtectedRelease(version)
        && ParseIntegrityStatus(ToolOutputLines(QStringLiteral("csrutil"), {QStringLiteral("status")}));
}

// The index column is used where the start line carries it: for sector 409640 the line "409640
// 2000 2 GPT part" has 2 in p[2]. position counts the GPT part lines passed so far and serves when
// the entry stands on the line after the start.
int FindGptPartitionNumber(const QStringList& gptShow, qint64 startSector)
{
    const QString gptPart = QStringLiteral("GPT part");
    int position = 0;
    for (qsizetype i = 0; i < gptShow.size(); ++i) {
        const QString& line = gptShow[i];
        if (line.contains(QLatin1String("MBR part")))
            continue;
        const QStringList p = BlankParts(line);
        bool ok = false;
        const qint64 start = p.value(0).toLongLong(&ok);
        const bool isGptPart = line.contains(gptPart) && p.size() > 2;
        // A first word that is not a number converts to 0; ok keeps such a line from matching a
        // start sector of 0.
        if (ok && start == startSector) {
            if (isGptPart && p.size() > 3)
                return p[2].toInt();
            // A start line without the entry: the entry follows on the next line.
            if (i + 1 < gptShow.size()) {
                // Advancing i consumes the following line, so the loop does not see it again; that
                // is why it is counted into position on the spot when it is not the entry sought.
                const QString& next = gptShow[++i];
                const QStringList q = BlankParts(next);
                if (q.size() > 2 && q[0].toLongLong() > startSector && next.contains(gptPart))
                    return position + 1;
                if (next.contains(gptPart) && q.size() > 2)
                    ++position;
            }
            continue;
        }
        if (isGptPart)
            ++position;
    }
    return 0;
}

QString FindSliceIdentifier(const QStringList& diskutilList, const QString& disk, int number)
{
    if (number <= 0)
        return QString();
    for (const QString& line : diskutilList) {
        const QStringList p = BlankParts(line);
        if (p.size() < 2)
            continue;
        const QString last = p.last();
        // With disk0 and disk0s2, mid(6) skips the name and the "s" and leaves 2. Comparing
        // numbers keeps 1 from matching disk0s12.
        if (IsSliceOf(last, disk) && last.mid(disk.size() + 1).toInt() == number)
            return last;
    }
    return QString();
}

QStringList ParseSliceIdentifiers(const QStringList& diskutilList, const QString& disk)
{
    QStringList ids;
    for (const QString& line : diskutilList) {
        const QStringList p = BlankParts(line);
        if (!p.isEmpty() && IsSliceOf(p.last(), disk) && !ids.contains(p.last()))
            ids << p.last();
    }
    return ids;
}

QStringList DiskutilInfo(const QString& identifier, bool* ran)
{
    return ToolOutputLines(QStringLiteral("diskutil"), {QStringLiteral("info"), identifier}, ran);
}

QString ProbeMountPoint(const QString& identifier, bool* ran)
{
    return FirstValue(DiskutilInfo(identifier, ran), QStringLiteral("Mount Point"), QStringLiteral("Mount Point:"));
}

void SetMountPoint(Drive* d, const QString& mountPoint)
{
    d->bStartupVolume = mountPoint == QLatin1String("/") ? 1 : 0;
    std::memset(d->MountPoint, 0, sizeof d->MountPoint);
    d->dwMountPointBytes = mountPoint.isEmpty() ? 0 : SetUtf16Field(d->MountPoint, sizeof d->MountPoint, mountPoint);
}

// devicePathId and bsdId may name different disks: for APFS the path is that of the store
// partition and BsdName that of the volume.
Drive* GetVol::AppendToolVolume(const Drive& disk, const VolumeInfoFacts& info, const QString& devicePathId,
                                const QString& bsdId)
{
    Drive* vol = AppendVolume(disk);
    const QString name = info.name.isEmpty() ? tr("Untitled Volume") : info.name;
    vol->dwNameBytes = SetUtf16Field(vol->VolumeName, sizeof vol->VolumeName, name);
    CopyVolumeNameToDisplay(vol);
    std::memset(vol->DevicePath, 0, sizeof vol->DevicePath);
    vol->dwDevicePathBytes = SetUtf16Field(vol->DevicePath, sizeof vol->DevicePath, kRawPrefix + devicePathId);
    SetBsdName(vol, kRawPrefix + bsdId);
    // An unknown sector size counts as 512 bytes, which also keeps the division below from
    // dividing by zero: 500107862016 bytes give 976773168 sectors. Count and sector size have to
    // be set before SetVolumeSizeText reads them.
    const quint32 sectSize = disk.dwSectorSize ? disk.dwSectorSize : 512;
    vol->dwSectorSize = sectSize;
    vol->llSectorCount = static_cast<quint64>(info.sizeBytes / sectSize);
    SetVolumeSizeText(vol, m_variant.bTerabyteSizes);
    vol->bStartupVolume = info.root ? 1 : 0;
    vol->bFreeOrSystem = info.system ? 1 : 0;
    vol->bHidden = info.noFileSystem ? 1 : 0;
    vol->bExternal = info.external ? 1 : 0;
    vol->bSpecialMedia = info.external ? disk.bSpecialMedia : 0;
    SetFileSystemKind(vol, info.kind);
    return vol;
}

// Takes the entries whose store lies on this disk and runs diskutil info once for each. The marks
// go on the disk's record as well as on the volume's.
void GetVol::AddAPFSVolumesOfDisk(Drive* disk, bool systemProtected)
{
    const QString diskName = DevicePathOf(*disk).remove(kRawPrefix);
    for (const APFS_DRIVE* n = pAPFS_DRIVEStart; n; n = n->pNext) {
        if (Field(n->StoreWholeDisk, sizeof n->StoreWholeDisk) != diskName)
            continue;
        const QString volumeDisk = Field(n->VolumeDisk, sizeof n->VolumeDisk);
        const VolumeInfoFacts info = ParseVolumeInfo(DiskutilInfo(volumeDisk));
        Drive* vol = AppendToolVolume(*disk, info, Field(n->StoreDisk, sizeof n->StoreDisk), volumeDisk);
        std::memcpy(vol->ApfsStoreDisk, n->StoreWholeDisk, sizeof vol->ApfsStoreDisk);
        vol->bApfs = 1;
        disk->bApfs = 1;
        if (info.root && systemProtected)
            vol->bSipProtected = disk->bSipProtected = 1;
    }
}

void GetVol::AddAPFSVolumes(bool systemProtected)
{
    for (Drive* d = pDriveListStart; d; d = d->pNext)
        if (d->dwParentId == 0)
            AddAPFSVolumesOfDisk(d, systemProtected);
}

// Two tools are needed: gpt turns the start sector into a partition number, and diskutil list
// turns the number into an identifier, say 409640 into 2 and then disk0s2. Without a number the
// second tool is not run.
QString GetVol::GetGPTIdentifier(long long startSector, const QString& devicePath)
{
    const QString disk = DiskNameOfPath(devicePath);
    const int number = FindGptPartitionNumber(
        ToolOutputLines(QStringLiteral("gpt"), {QStringLiteral("-r"), QStringLiteral("show"), disk}), startSector);
    if (number == 0)
        return QString();
    return FindSliceIdentifier(ToolOutputLines(QStringLiteral("diskutil"), {QStringLiteral("list"), disk}), disk,
                               number);
}

QString GetVol::GetFileSystemName(const QString& identifier)
{
    const QString fs = FirstValue(DiskutilInfo(identifier), QStringLiteral("File System:"),
                                  QStringLiteral("File System:"));
    return fs.contains(QLatin1String("HFS+")) ? tr("HFS+") : fs;
}

bool GetVol::IsAppleBootPartition(const QString& identifier)
{
    return FirstValue(DiskutilInfo(identifier), QStringLiteral("Partition Type:"), QStringLiteral("Partition Type:"))
        .contains(QLatin1String("Apple_Boot"));
}

// Only the exact word No counts as unmounted. A missing line or a text such as "Not applicable"
// counts as mounted, so CompleteMBRVolume first makes sure that diskutil ran.
bool GetVol::IsVolumeMounted(const QString& identifier)
{
    return FirstValue(DiskutilInfo(identifier), QStringLiteral("Mounted:"), QStringLiteral("Mounted:"))
               .compare(QLatin1String("No"), Qt::CaseInsensitive) != 0;
}

// Needs the start sector and device path to be set. A record that starts at sector 0 takes its
// identifier from the path, /dev/rdisk2 giving disk2. Any other is looked up by start and path
// together, since partitions on two disks may start at the same sector; without an entry the
// record stays as it is.
void GetVol::CompleteMBRVolume(Drive* d)
{
    if (d->llStartSector != 0) {
        const QString path = DevicePathOf(*d);
        const MbrVolumeEntry* e = pMbrVolumeStart;
        while (e && !(e->llStartSector == d->llStartSector
                      && GetUtf16Field(e->DevicePath, sizeof e->DevicePath, e->dwDevicePathBytes) == path))
            e = e->pNext;
        if (!e)
            return;
        std::memcpy(d->BsdName, e->Identifier, sizeof d->BsdName);
    } else {
        SetBsdName(d, DevicePathOf(*d).mid(kRawPrefix.size()));
    }
    // Set before the probe, so a record whose tool run fails is left marked as mounted, with its
    // mount point untouched.
    d->bMounted = 1;
    const QString id = BsdNameOf(*d);
    if (id.isEmpty())
        return;
    bool ran = false;
    const QString mountPoint = ProbeMountPoint(id, &ran);
    if (!ran)
        return;
    SetMountPoint(d, mountPoint);
    d->bMounted = IsVolumeMounted(id) ? 1 : 0;
    d->bHidden = IsAppleBootPartition(id) ? 1 : 0;
    FillFileSystemName(d, id);
}

void GetVol::FillFileSystemName(Drive* d, const QString& identifier)
{
    if (!GetTextField(d->FileSystemName, sizeof d->FileSystemName).isEmpty())
        return;
    const QString fs = GetFileSystemName(identifier);
    if (!fs.isEmpty())
        SetFileSystemName(d, fs.toLatin1());   // keeps the terminator: at most 15 characters
}

void GetVol::CompleteMBRVolumes()
{
    for (Drive* d = pDriveListStart; d; d = d->pNext)
        if (d->dwParentId != 0 && d->bFreeOrSystem == 0 && d->bScheme == 3)
            CompleteMBRVolume(d);
}

// A matched record is changed at once, so after ApplyLogicalVolume the remaining entries are
// compared with the logical disk's name, no longer the partition's.
void GetVol::ApplyCoreStorageVolumes()
{
    for (Drive* d = pDriveListStart; d; d = d->pNext)
        for (const EFS_DRIVE* n = pEFS_DRIVEStart; n; n = n->pNext) {
            if (!MatchesPhysicalVolume(*d, *n))
                continue;
            // An entry without a logical disk is treated as locked: the record gets its name and
            // id but keeps the partition's path and size.
            if (Field(n->LogicalDisk, sizeof n->LogicalDisk).isEmpty()) {
                SetCoreStorageName(d, *n);
                d->bCoreStorageUnlocked = 0;
            } else {
                ApplyLogicalVolume(d, *n, m_variant.bTerabyteSizes);
            }
        }
    emit OnLoadingFinish();
}
