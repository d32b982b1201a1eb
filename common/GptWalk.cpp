#include "common/GptWalk.h"

#include "common/BackupBootSector.h"
#include "common/BootSector.h"
#include "common/ByteOrder.h"
#include "common/MbrChain.h"
#include "common/SectorRead.h"
#include "common/SectorZeroVolume.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr int kEntrySize = 128;
constexpr int kNameOffset = 56;
constexpr int kNameBytes = 64;

// Type GUIDs in their on-disk byte order.
const unsigned char kEfiSystem[16] = {0x28, 0x73, 0x2A, 0xC1, 0x1F, 0xF8, 0xD2, 0x11,
                                      0xBA, 0x4B, 0x00, 0xA0, 0xC9, 0x3E, 0xC9, 0x3B};
const unsigned char kBasicData[8] = {0xA2, 0xA0, 0xD0, 0xEB, 0xE5, 0xB9, 0x33, 0x44};
const unsigned char kAppleHfsPlus[8] = {0x00, 0x53, 0x46, 0x48, 0x00, 0x00, 0xAA, 0x11};
const unsigned char kAppleApfs[8] = {0xEF, 0x57, 0x34, 0x7C, 0x00, 0x00, 0xAA, 0x11};

bool IsAllZero(const unsigned char* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i])
            return false;
    return true;
}

QString EntryName(const unsigned char* e)
{
    QString name;
    for (int i = 0; i < kNameBytes / 2; ++i) {
        const quint16 unit = ReadLE16(e + kNameOffset + 2 * i);
        if (!unit)
            break;
        name += QChar(unit);
    }
    return name;
}

// The FAT flavour named by the file-system text just before the boot jump's target.
quint8 FatTypeFromBootText(const unsigned char* boot)
{
    const int d = boot[1];
    if (d < 6)
        return 0;
    const QByteArray text(reinterpret_cast<const char*>(boot + d - 6), 6);
    if (text.contains("FAT32"))
        return 11;
    return text.contains("FAT16") ? 4 : 0;
}

// A partition whose type names no one file system is tagged by what it holds:
// a FAT, exFAT or NTFS boot sector, an HFS Plus header, or a copy of one of
// them; with none it is tagged nothing and its scan searches for one.
void ClassifyBySignature(LogicalDriveInfo* rec, int fd, quint32 ss)
{
    QByteArray head(std::max<quint32>(ss, 2048), '\0');
    ReadDiskForUnicode(fd, static_cast<qint64>(rec->llPartStart), head.data(), quint32(head.size()), ss);
    const auto* b = reinterpret_cast<const unsigned char*>(head.constData());
    rec->bVolumeKind = kVolumeKindUnknown;
    if (HasExfatOem(b)) {
        rec->bVolumeKind = kVolumeKindExfat;
    } else if (HasNtfsOem(b)) {
        rec->bVolumeKind = kVolumeKindNtfs;
    } else if (IsFatBootSector(b)) {
        rec->bVolumeKind = kVolumeKindFat;
        rec->bPartType = FatTypeFromBootText(b);
    } else if (const quint8 hfs = WholeDiskHfsKind(b); hfs != kVolumeKindUnknown) {
        rec->bVolumeKind = hfs;
    } else {
        TakeKindFromBackupBootSector(rec, fd, ss);
    }
}

// The HFS Plus and APFS type GUIDs name their file systems, though another
// file system's boot sector in an HFS Plus partition without its header
// outranks the map; basic data is shared by FAT, exFAT and NTFS, and other
// types name none we read.
void ClassifyEntry(LogicalDriveInfo* rec, const unsigned char* e, int fd, quint32 ss)
{
    if (std::memcmp(e, kAppleApfs, 8) == 0) {
        rec->bVolumeKind = kVolumeKindApfs;
        return;
    }
    if (std::memcmp(e, kAppleHfsPlus, 8) == 0) {
        unsigned char sig[2] = {};
        ReadVolumeBytes(fd, rec->llPartStart, 1024, sig, sizeof sig, ss);
        if (std::memcmp(sig, "HX", 2) == 0 || std::memcmp(sig, "H+", 2) == 0) {
            rec->bVolumeKind = sig[1] == 'X' ? kVolumeKindHfsx : kVolumeKindHfsPlus;
            return;
        }
    }
    ClassifyBySignature(rec, fd, ss);
    if (rec->bVolumeKind == kVolumeKindUnknown && std::memcmp(e, kAppleHfsPlus, 8) == 0)
        rec->bVolumeKind = kVolumeKindHfsPlus;
}

} // namespace

bool ReadGuidPartitionTable(int fd, const unsigned char* window, qint64 bytesRead, quint32 sectSize,
                            bool withApfs)
{
    const qint64 tableStart = 2 * qint64(sectSize);
    const qint64 entries = bytesRead > tableStart ? (bytesRead - tableStart) / kEntrySize : 0;
    const unsigned char* table = window + tableStart;
    if (entries < 1 || IsAllZero(table, 16))
        return false;
    const bool fromEfi = std::memcmp(table, kEfiSystem, 16) == 0;
    // A table that starts with a data or HFS+ entry ends at its first unused entry; any
    // other table (EFI first, or another system's partition first, as on most Linux
    // disks) skips unused entries in between.
    const bool skipUnused = std::memcmp(table, kBasicData, 8) != 0 && std::memcmp(table, kAppleHfsPlus, 8) != 0;

    for (qint64 k = fromEfi ? 1 : 0; k < entries; ++k) {
        const unsigned char* e = table + k * kEntrySize;
        if (skipUnused && IsAllZero(e, 16)) {
            if (ReadLE16(e + 16) == 0)
                break;
            continue;
        }
        if (ReadLE16(e) == 0)
            break;
        if (EntryName(e).startsWith(QLatin1String("Booter")) || (!withApfs && std::memcmp(e, kAppleApfs, 8) == 0))
            continue;
        const quint64 first = ReadLE64(e + 32);
        const quint64 last = ReadLE64(e + 40);
        if (last < first || last == std::numeric_limits<quint64>::max())
            continue;   // a damaged entry, not a partition
        LogicalDriveInfo* rec = AppendLogicalDrive();
        rec->llPartStart = first;
        rec->llPartEnd = last + 1;
        rec->bMapScheme = 2;
        std::memcpy(rec->PartName, e + kNameOffset, kNameBytes);
        ClassifyEntry(rec, e, fd, sectSize);
    }
    return true;
}
