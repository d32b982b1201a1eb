// The Apple partition map and the HFS test of its partitions.
#include "common/GetVol.h"

#include "common/BootSector.h"
#include "common/ByteOrder.h"
#include "common/FileSystemCodes.h"
#include "common/SectorRead.h"
#include "common/VolumeFields.h"

#include <QCoreApplication>


#include <algorithm>
#include <cstring>

namespace {

// Far more than any real map; bounds a damaged count on a disk whose size is unknown.
constexpr quint64 kMaxMapEntries = 65536;
constexpr int kTypeOffset = 48;

bool TypeBegins(const unsigned char* entry, const char* text)
{
    return std::memcmp(entry + kTypeOffset, text, std::strlen(text)) == 0;
}

bool IsMapOfMaps(const unsigned char* sector)
{
    return TypeBegins(sector, "Apple_partition_map");
}

QString PascalName(const unsigned char* p, int maxChars)
{
    const int len = std::min<int>(p[0], maxChars);
    return QString::fromLatin1(reinterpret_cast<const char*>(p + 1), len);
}

// A volume the tests could not name is still offered as HFS+ unless it starts
// the disk, so that a damaged partition can be scanned.
void MarkScannableHfsPlus(Drive* vol)
{
    CopyVolumeNameToDisplay(vol);
    if (vol->llStartSector != 0) {
        vol->bFileSystem = kDriveHfsPlus;
        SetFileSystemName(vol, "HFS+");
    }
}

// An HFS master directory block at byte 1024 of the partition: plain HFS, or
// a wrapper around an embedded HFS Plus volume.
void TestHfsMasterBlock(Drive* vol, int fd, const unsigned char* mdb)
{
    const quint32 ss = vol->dwSectorSize;
    const quint16 embedSig = ReadBE16(mdb + 124);
    const quint64 firstBlockBytes = quint64(ReadBE16(mdb + 28)) * 512;
    if (embedSig != 0x482B && embedSig != 0x2B48) {
        vol->bFileSystem = kDriveHfs;
        CopyVolumeNameToDisplay(vol);
        SetFileSystemName(vol, "HFS");
        vol->llStartSector += firstBlockBytes / ss;
        return;
    }
    vol->dwNameBytes = SetUtf16Field(vol->VolumeName, sizeof vol->VolumeName, PascalName(mdb + 36, 27));
    vol->bFileSystem = kDriveHfsPlus;
    const quint64 embedBytes = firstBlockBytes + quint64(ReadBE16(mdb + 126)) * ReadBE32(mdb + 20);
    unsigned char vh[512];
    const qint64 n = ReadVolumeBytes(fd, vol->llStartSector, embedBytes + 1024, vh, sizeof vh, ss);
    const bool embedded = n > 0 && (std::memcmp(vh, "H+", 2) == 0 || std::memcmp(vh, "HX", 2) == 0);
    if (!embedded) {
        MarkScannableHfsPlus(vol);
        return;
    }
    vol->llStartSector += embedBytes / ss;
    vol->llSectorCount = quint64(ReadBE32(vh + 40)) * ReadBE32(vh + 44) / ss;
    CopyVolumeNameToDisplay(vol);
    SetFileSystemName(vol, "HFS+");
}

void TestHfsPartition(Drive* vol, int fd)
{
    unsigned char hdr[512];
    if (ReadVolumeBytes(fd, vol->llStartSector, 1024, hdr, sizeof hdr, vol->dwSectorSize) == 0)
        return;
    if (std::memcmp(hdr, "BD", 2) == 0) {
        TestHfsMasterBlock(vol, fd, hdr);
    } else if (std::memcmp(hdr, "H+", 2) == 0 || std::memcmp(hdr, "HX", 2) == 0) {
        vol->bFileSystem = kDriveHfsPlus;
        SetHfsStart(vol, 0);
        CopyVolumeNameToDisplay(vol);
        SetFileSystemName(vol, hdr[1] == 'X' ? "HFSX" : "HFS+");
    } else {
        MarkScannableHfsPlus(vol);
    }
}

void TestNtfsPartition(Drive* vol, int fd)
{
    const quint32 ss = vol->dwSectorSize;
    QByteArray boot(ss, '\0');
    ReadDiskForUnicode(fd, static_cast<qint64>(vol->llStartSector), boot.data(), ss, ss);
    const auto* b = reinterpret_cast<const unsigned char*>(boot.constData());
    const bool exfat = HasExfatOem(b);
    if (!exfat && !HasNtfsOem(b))
        return;
    vol->bFileSystem = exfat ? 3 : 4;
    SetHfsStart(vol, 0);
    CopyVolumeNameToDisplay(vol);
    SetFileSystemName(vol, exfat ? "ExFAT" : "NTFS");
}

// A map in blocks larger than two sectors (a hybrid disc image's 2048-byte
// blocks on a disk of 512-byte sectors): the driver descriptor in sector 0
// gives the block size, the map starts at block 1.
quint64 ReadLargeBlockMap(int fd, quint32 ss, int* stride)
{
    QByteArray sector(ss, '\0');
    const auto* d = reinterpret_cast<const unsigned char*>(sector.constData());
    if (ReadDiskForUnicode(fd, 0, sector.data(), ss, ss) <= 0 || std::memcmp(d, "ER", 2) != 0)
        return 0;
    const quint32 blockSize = ReadBE16(d + 2);
    if (blockSize <= 2 * ss || blockSize % ss != 0)
        return 0;
    const int blockSectors = int(blockSize / ss);
    if (ReadDiskForUnicode(fd, blockSectors, sector.data(), ss, ss) <= 0 || !IsMapOfMaps(d))
        return 0;
    *stride = blockSectors;
    return ReadBE32(d + 4);
}

} // namespace

bool GetVol::WalkApplePartitionMap(const Drive& disk, int fd)
{
    const quint32 ss = disk.dwSectorSize;
    QByteArray head(2 * ss, '\0');
    const auto* h = reinterpret_cast<const unsigned char*>(head.constData());
    quint64 count = 0;
    int stride = 1;
    if (ReadDiskForUnicode(fd, 1, head.data(), 2 * ss, ss) != 0) {
        if (IsMapOfMaps(h)) {
            count = ReadBE32(h + 4);
        } else if (IsMapOfMaps(h + ss)) {
            stride = 2;
            count = ReadBE32(h + ss + 4);
        }
    }
    if (count == 0)
        count = ReadLargeBlockMap(fd, ss, &stride);
    // The count comes from the disk: no map holds more entries than the disk has sectors.
    const quint64 sectors = DiskSectors(disk, fd);
    count = std::min({count, (sectors ? sectors : kMaxMapEntries) / stride, kMaxMapEntries});

    bool accepted = false;
    QByteArray entry(stride * ss, '\0');
    for (quint64 i = 0; i <= count; ++i) {
        if (!IsImageDisk(disk) && QCoreApplication::instance())
            QCoreApplication::processEvents();
        entry.fill('\0');
        if (ReadDiskForUnicode(fd, static_cast<qint64>(i * stride), entry.data(), stride * ss, ss) == 0)
            continue;
        const auto* e = reinterpret_cast<const unsigned char*>(entry.constData());
        if (std::memcmp(e, "PM", 2) == 0 && AddMapEntry(disk, fd, e, stride))
            accepted = true;
    }
    return accepted;
}

bool GetVol::AddMapEntry(const Drive& disk, int fd, const unsigned char* e, int stride)
{
    const bool hfs = TypeBegins(e, "Apple_HFS");
    const bool free = TypeBegins(e, "Apple_Free");
    const bool fat = TypeBegins(e, "DOS_FAT_32");
    const bool ntfs = TypeBegins(e, "Windows_NTFS");
    if (!hfs && !free && !fat && !ntfs)
        return false;

    Drive* vol = AppendVolume(disk);
    vol->dwMapEntryCount = ReadBE32(e + 4);
    vol->llStartSector = quint64(ReadBE32(e + 8)) * stride;
    vol->llSectorCount = quint64(ReadBE32(e + 12)) * stride;
    SetHfsStart(vol, vol->llStartSector);
    vol->bScheme = 1;
    if (free) {
        const QString name = tr("FreeSpace") + QString::number(m_dwFreeSpaceCount++);
        vol->dwNameBytes = SetUtf16Field(vol->DisplayName, sizeof vol->DisplayName, name);
        vol->bFreeOrSystem = 1;
    } else {
        const QByteArray name = GetTextField(reinterpret_cast<const char*>(e + 16), 32);
        vol->dwNameBytes = SetUtf16Field(vol->VolumeName, sizeof vol->VolumeName, QString::fromLatin1(name));
    }
    SetVolumeSizeText(vol, m_variant.bTerabyteSizes);

    if (fat) {
        vol->bFileSystem = kDriveFat;
        SetHfsStart(vol, 0);
        CopyVolumeNameToDisplay(vol);
        SetFileSystemName(vol, "FAT32");
    } else if (ntfs) {
        TestNtfsPartition(vol, fd);
    } else if (hfs) {
        TestHfsPartition(vol, fd);
    }
    return true;
}
