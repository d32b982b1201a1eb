#include "common/BackupBootSector.h"

#include "common/BootSector.h"
#include "common/ByteOrder.h"
#include "common/Drive.h"
#include "common/LogicalDriveInfo.h"
#include "common/MbrChain.h"
#include "common/SectorZeroVolume.h"

#include <QByteArray>
#include <QString>

#include <cstring>

namespace {

constexpr quint64 kFat32BackupSector = 6;
constexpr quint64 kExfatBackupSector = 12;
constexpr quint32 kHfsHeaderBytes = 512;
constexpr quint32 kAlternateFromEnd = 1024;

bool IsPowerOfTwo(quint64 v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

// One boot-sector-sized piece of the volume, read whole; false when it was not.
bool ReadPiece(int fd, quint64 start, quint64 byteOffset, unsigned char* buf, quint32 len, quint32 ss)
{
    return ReadVolumeBytes(fd, start, byteOffset, buf, len, ss) == qint64(len);
}

bool HasBootSignature(const unsigned char* b)
{
    return b[510] == 0x55 && b[511] == 0xAA;
}

bool TryFat32Copy(LogicalDriveInfo* rec, int fd, quint64 sectors, quint32 ss, unsigned char* b)
{
    if (sectors <= kFat32BackupSector || !ReadPiece(fd, rec->llPartStart, kFat32BackupSector * ss, b, ss, ss))
        return false;
    const bool fat32 = HasBootSignature(b) && IsFatBootSector(b) && std::memcmp(b + 82, "FAT32", 5) == 0;
    if (!fat32 || ReadLE16(b + 11) != ss || ReadLE16(b + 50) != kFat32BackupSector
        || ReadLE16(b + 14) <= kFat32BackupSector || b[16] == 0)
        return false;
    return DescribeFatVolume(rec, b);
}

bool TryExfatCopy(LogicalDriveInfo* rec, int fd, quint64 sectors, quint32 ss, unsigned char* b)
{
    if (sectors <= kExfatBackupSector || !ReadPiece(fd, rec->llPartStart, kExfatBackupSector * ss, b, ss, ss))
        return false;
    if (!HasBootSignature(b) || std::memcmp(b + 3, "EXFAT   ", 8) != 0 || b[108] > 12 || (1u << b[108]) != ss)
        return false;
    for (int i = 11; i < 64; ++i)
        if (b[i] != 0)
            return false;
    const quint64 length = ReadLE64(b + 72);
    if (length <= kExfatBackupSector || length > sectors)
        return false;
    rec->llPartEnd = rec->llPartStart + length;
    rec->bVolumeKind = kVolumeKindExfat;
    const QString label = ExfatVolumeLabel(b, fd, rec->llPartStart, ss);
    SetUtf16Field(rec->PartName, sizeof rec->PartName, label.isEmpty() ? QStringLiteral("Untitled-ExFAT") : label);
    return true;
}

// The copy in the last sector names the volume's sectors past the first: the
// place where it lies.
bool TryNtfsCopy(LogicalDriveInfo* rec, int fd, quint64 sectors, quint32 ss, unsigned char* b)
{
    if (sectors < 2 || !ReadPiece(fd, rec->llPartStart, (sectors - 1) * ss, b, ss, ss))
        return false;
    if (!HasBootSignature(b) || !HasNtfsOem(b) || ReadLE16(b + 11) != ss || !IsPowerOfTwo(b[13]))
        return false;
    const quint64 last = ReadLE64(b + 40);
    if (last != sectors - 1 || ReadLE64(b + 48) == 0 || ReadLE64(b + 48) >= last / b[13])
        return false;
    DescribeNtfsVolume(rec, b, fd, ss);
    return true;
}

bool TryHfsAlternate(LogicalDriveInfo* rec, int fd, quint64 sectors, quint32 ss, unsigned char* b)
{
    const quint64 bytes = sectors * ss;
    if (bytes < 3 * kAlternateFromEnd || !ReadPiece(fd, rec->llPartStart, bytes - kAlternateFromEnd, b, kHfsHeaderBytes, ss))
        return false;
    const bool plus = std::memcmp(b, "H+", 2) == 0 && ReadBE16(b + 2) == 4;
    const bool x = std::memcmp(b, "HX", 2) == 0 && ReadBE16(b + 2) == 5;
    const quint32 blockSize = ReadBE32(b + 40);
    if ((!plus && !x) || blockSize < 512 || !IsPowerOfTwo(blockSize) || quint64(blockSize) * ReadBE32(b + 44) != bytes)
        return false;
    rec->llPartEnd = rec->llPartStart + sectors;
    rec->bVolumeKind = plus ? kVolumeKindHfsPlus : kVolumeKindHfsx;
    return true;
}

// The volume at rec->llPartStart, at most `sectors` long, as the first copy
// that checks out describes it; rec untouched when none does.
bool DescribeByBackupBootSector(LogicalDriveInfo* rec, int fd, quint64 sectors, quint32 sectSize)
{
    if (sectSize < 512 || !IsPowerOfTwo(sectSize) || sectors == 0)
        return false;
    QByteArray piece(sectSize, '\0');
    auto* b = reinterpret_cast<unsigned char*>(piece.data());
    LogicalDriveInfo found{};
    found.llPartStart = rec->llPartStart;
    for (auto tryCopy : {TryFat32Copy, TryExfatCopy, TryNtfsCopy, TryHfsAlternate}) {
        if (tryCopy(&found, fd, sectors, sectSize, b)) {
            found.pNextPart = rec->pNextPart;
            *rec = found;
            return true;
        }
    }
    return false;
}

} // namespace

bool AddBackupBootVolume(int fd, quint64 diskSectors, quint32 sectSize)
{
    LogicalDriveInfo found{};
    if (!DescribeByBackupBootSector(&found, fd, diskSectors, sectSize))
        return false;
    *AppendLogicalDrive() = found;
    return true;
}

bool TakeKindFromBackupBootSector(LogicalDriveInfo* part, int fd, quint32 sectSize)
{
    LogicalDriveInfo found{};
    found.llPartStart = part->llPartStart;
    const quint64 sectors = part->llPartEnd > part->llPartStart ? part->llPartEnd - part->llPartStart : 0;
    if (!DescribeByBackupBootSector(&found, fd, sectors, sectSize))
        return false;
    part->bVolumeKind = found.bVolumeKind;
    part->bPartType = found.bPartType;
    part->bClusterSectors = found.bClusterSectors;
    part->llMftSector = found.llMftSector;
    return true;
}
