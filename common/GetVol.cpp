/*
 * Finds the volumes on one whole disk and records them as Drive entries on the object's private
 * list. SearchVolumeStandard tries an Apple partition map first, then a GUID table or MBR chain,
 * then boot sector and HFS signatures. Partitions found on the way gather on a shared list headed
 * by StartEfs, and a null StartEfs is the sign that a further search is needed.
 * AddLogicalDriveVolumes turns that list into records before it is freed for the next disk.
 */
#include "common/GetVol.h"

#include "common/BackupBootSector.h"
#include "common/BootSector.h"
#include "common/ByteOrder.h"
#include "common/DiskDescription.h"
#include "common/DriveList.h"
#include "common/GptWalk.h"
#include "common/LinkedList.h"
#include "common/MbrChain.h"
#include "common/SectorRead.h"
#include "common/SectorZeroVolume.h"
#include "common/SizeString.h"
#include "common/VolumeFields.h"

#include <QCoreApplication>

#include <unistd.h>

#include <cstring>

namespace {

constexpr int kMaxPathUnits = 128;
constexpr quint32 kSectorZeroWindow = 1000;   // sectors read at once for the MBR and GPT tests

// Accepts powers of two from 512 to 65536: 4096 & 4095 is 0, while 2352 lies in the range but
// leaves bits set. SearchVolumeStandard relies on this before it divides by the size or uses it as
// an offset.
bool IsUsableSectorSize(quint32 s)
{
    return s >= 512 && s <= 65536 && (s & (s - 1)) == 0;
}

// The disk's path as ReadDisk takes it, aligned and zero-terminated.
struct UnicodePath {
    char16_t units[kMaxPathUnits + 1] = {};
};

UnicodePath UnicodePathOf(const Drive& disk)
{
    UnicodePath p;
    std::memcpy(p.units, disk.DevicePath, sizeof disk.DevicePath);
    return p;
}

} // namespace

bool IsImageDisk(const Drive& disk)
{
    return disk.dwParentId == 0 && (disk.dwKind == 5 || disk.dwKind == 8 || disk.dwKind == 9);
}

// Tries the record's byte length, then the end of the open file, then the record's sector count.
// The sector size must not be zero: 1000204886016 bytes at 4096 give 244190646 sectors. A seek
// that fails or ends at 0 counts as unknown.
quint64 DiskSectors(const Drive& disk, int fd)
{
    // An image's record leaves out the trailer the file ends with.
    if (disk.llTotalBytes)
        return disk.llTotalBytes / disk.dwSectorSize;
    const off_t end = fd >= 0 ? ::lseek(fd, 0, SEEK_END) : -1;
    if (end > 0)
        return static_cast<quint64>(end) / disk.dwSectorSize;
    return disk.llSectorCount;
}

QString DevicePathOf(const Drive& disk)
{
    const UnicodePath p = UnicodePathOf(disk);
    return QString::fromUtf16(p.units);
}

GetVol::GetVol(QObject* parent) : QObject(parent)
{
    GetSystemInfo();
}

GetVol::~GetVol()
{
    FreeList(m_pVolumeStart, m_pVolumeEnd, &Drive::pNext);
}

void GetVol::GetSystemInfo()
{
    // Intel and ARM Macs run little-endian, so a big-endian host is a PowerPC.
    ProgramRunningOnPowerPc = QSysInfo::ByteOrder == QSysInfo::BigEndian ? 1 : 0;
}

// The caller must still fill in the extent, name and file system. The private list owns the
// record. The volume index comes from this object's own counter, which starts at 1 and runs on
// across disks.
Drive* GetVol::AppendVolume(const Drive& disk)
{
    Drive* vol = new Drive();
    const QString path = DevicePathOf(disk);
    vol->dwDevicePathBytes = SetUtf16Field(vol->DevicePath, sizeof vol->DevicePath, path);
    std::memcpy(vol->SerialNumber, disk.SerialNumber, sizeof vol->SerialNumber);
    vol->bExternal = disk.bExternal;
    if (disk.bExternal == 1)
        vol->bSpecialMedia = disk.bSpecialMedia;
    vol->dwParentId = disk.dwId;
    vol->dwId = dwGlobalId++;
    vol->dwVolumeIndex = m_dwVolumeCount++;
    vol->dwSectorSize = disk.dwSectorSize;
    AppendToList(m_pVolumeStart, m_pVolumeEnd, vol, &Drive::pNext);
    return vol;
}

void GetVol::SearchVolumeStandard(const Drive* disk)
{
    if (!disk || !IsUsableSectorSize(disk->dwSectorSize))
        return;
    m_dwFreeSpaceCount = 0;
    const quint32 ss = disk->dwSectorSize;
    const int fd = OpenDevice(DevicePathOf(*disk));
    if (!WalkApplePartitionMap(*disk, fd)) {
        // Zero-filled so that a failed read shows no signature. Even with 512-byte sectors the
        // window holds 512000 bytes, so the fixed offsets below lie inside it.
        QByteArray window(static_cast<qsizetype>(kSectorZeroWindow) * ss, '\0');
        const qint64 n = ReadDiskForUnicode(fd, 0, window.data(), static_cast<quint32>(window.size()), ss);
        const auto* b = reinterpret_cast<const unsigned char*>(window.constData());
        const bool bootSignature = b[510] == 0x55 && b[511] == 0xAA;
        bool guid = false;
        if (bootSignature) {
            // The GPT header sits in sector 1, so its offset is the sector size: byte 4096 with
            // 4096-byte sectors. If its table cannot be used, guid stays false and the disk is
            // walked as MBR.
            guid = std::memcmp(b + ss, "EFI PART", 8) == 0
                && ReadGuidPartitionTable(fd, b, n, ss, IsImageDisk(*disk) || m_variant.bApfsPartitions);
            if (!guid) {
                const UnicodePath path = UnicodePathOf(*disk);
                ResetMbrWalkState();
                const bool found = ReturnLogicalDrivesInfo(path.units, 0, ss);
                // An image is walked on the GUI thread: no event may run while its rows are built.
                if (!IsImageDisk(*disk) && QCoreApplication::instance())
                    QCoreApplication::processEvents();
                if (!found)
                    AddSectorZeroVolume(b, fd, ss);
                if (!StartEfs)
                    AddBackupBootVolume(fd, DiskSectors(*disk, fd), ss);
            }
        } else if (IsImageDisk(*disk)) {
            AddUnmappedImageVolume(b, fd, ss, disk->llTotalBytes);
            if (!StartEfs)
                AddBackupBootVolume(fd, DiskSectors(*disk, fd), ss);
        } else if (n != -1) {
            // An HFS Plus header at byte 1024 is a volume the description names.
            const quint8 hfsKind = WholeDiskHfsKind(b);
            // The search for a backup boot sector runs only when no HFS header was recognised.
            const bool backup = hfsKind == kVolumeKindUnknown && AddBackupBootVolume(fd, DiskSectors(*disk, fd), ss);
            if (!backup && m_variant.bWholeDiskInfoProbes)
                DescribeDiskByTool(*disk, hfsKind);
            else if (!backup && n >= 1026)
                AddWholeDiskHfsVolume(b, ss, disk->llTotalBytes);
        }
        AddLogicalDriveVolumes(*disk, fd);
        if (guid && m_variant.bGptFreeSpace)
            AddGuidFreeSpace(*disk);
    }
    CloseDevice(fd);
    FreeLogicalDriveList();
}

void GetVol::AddLogicalDriveVolumes(const Drive& disk, int fd)
{
    for (const LogicalDriveInfo* part = StartEfs; part; part = part->pNextPart) {
        Drive* vol = AppendVolume(disk);
        vol->bScheme = part->bMapScheme;
        vol->llStartSector = part->llPartStart;
        // llPartEnd is one past the last sector: a GPT entry from 40 to 409639 is held as 40 and
        // 409640, giving 409600 sectors.
        vol->llSectorCount = part->llPartEnd - part->llPartStart;
        SetHfsStart(vol, vol->llStartSector);
        vol->bPartitionType = part->bPartType;
        QString name = GetUtf16Field(part->PartName, sizeof part->PartName, sizeof part->PartName);
        // Cut at the first zero before the test for emptiness, since padding zeros would otherwise
        // count as a name.
        name.truncate(name.indexOf(QChar(0)) < 0 ? name.size() : name.indexOf(QChar(0)));
        if (name.isEmpty())
            name = tr("Untitled Volume");
        vol->dwNameBytes = SetUtf16Field(vol->VolumeName, sizeof vol->VolumeName, name);
        CopyVolumeNameToDisplay(vol);
        SetVolumeFileSystem(vol, part->bVolumeKind);
        // A FAT volume is named by its own boot sector, not by the map's type byte.
        if (part->bVolumeKind == kVolumeKindFat)
            if (const quint8 type = FatTypeOfVolume(fd, vol->llStartSector, disk.dwSectorSize))
                SetFileSystemName(vol, FatFileSystemName(type));
        if (part->bVolumeKind == kVolumeKindNtfs) {
            vol->wNtfsSectorsPerCluster = part->bClusterSectors;
            vol->llNtfsMftSector = part->llMftSector;
        }
        SetVolumeSizeText(vol, m_variant.bTerabyteSizes);
    }
}
