#include "common/SectorZeroVolume.h"

#include "common/BootSector.h"
#include "common/ByteOrder.h"
#include "common/Drive.h"
#include "common/MbrChain.h"

#include <QString>

#include <cstring>

namespace {

constexpr quint32 kMftRecordBytes = 1024;
constexpr quint32 kVolumeNameType = 0x60;
// Bytes of an MFT record before its first update-sequence fix-up.
constexpr quint32 kRecordWindow = 512;

bool IsFatBootSector(const unsigned char* b)
{
    return b[17] == 0 && (b[18] == 0 || b[18] == 2) && (b[21] == 0xF8 || b[21] == 0xF0);
}

bool IsFatClusterSize(quint8 s)
{
    return s == 4 || s == 8 || s == 16 || s == 32 || s == 64 || s == 128;
}

void SetName(LogicalDriveInfo* rec, const QString& name)
{
    SetUtf16Field(rec->PartName, sizeof rec->PartName, name);
}

// The name in the $Volume record (record 3 of the master file table).
QString NtfsVolumeName(int fd, const LogicalDriveInfo& rec, quint32 ss)
{
    unsigned char r[kRecordWindow];
    const quint64 at = rec.llMftSector * ss + 3 * kMftRecordBytes;
    if (ReadVolumeBytes(fd, 0, at, r, sizeof r, ss) <= 0)
        return QString();
    quint32 off = ReadLE16(r + 20);
    for (quint32 step = 0; step <= ss && off + 8 <= sizeof r; ++step) {
        const quint32 type = ReadLE32(r + off);
        const quint32 len = ReadLE32(r + off + 4);
        if (type == 0xFFFFFFFF || len == 0 || len > sizeof r - off)
            break;
        if (type == kVolumeNameType) {
            if (len <= 24)
                return QString();
            QString name;
            for (quint32 i = 24; i + 1 < len && name.size() < 64; i += 2)
                name += QChar(ReadLE16(r + off + i));
            return name;
        }
        off += len;
    }
    return QString();
}

void AddNtfs(const unsigned char* b, int fd, quint32 ss)
{
    LogicalDriveInfo* rec = AppendLogicalDrive();
    rec->llPartEnd = ReadLE64(b + 40) + 1;
    rec->bVolumeKind = kVolumeKindNtfs;
    rec->bClusterSectors = b[13];
    rec->llMftSector = ReadLE64(b + 48) * rec->bClusterSectors;
    const QString name = NtfsVolumeName(fd, *rec, ss);
    SetName(rec, name.isEmpty() ? QStringLiteral("Untitled-NT") : name);
}

void AddFat(const unsigned char* b)
{
    LogicalDriveInfo* rec = AppendLogicalDrive();
    rec->llPartEnd = ReadLE32(b + 32);
    rec->bVolumeKind = kVolumeKindFat;
    rec->bPartType = 11;
    if (std::memcmp(b + 82, "FAT32", 5) == 0) {
        SetName(rec, QString::fromLatin1(reinterpret_cast<const char*>(b + 71), 11).trimmed());
    } else if (std::memcmp(b + 54, "FAT16", 5) == 0) {
        rec->bPartType = 4;
        SetName(rec, QString::fromLatin1(reinterpret_cast<const char*>(b + 43), 11));
    }
}

} // namespace

void AddSectorZeroVolume(const unsigned char* b, int fd, quint32 sectSize)
{
    if (!IsFatBootSector(b)) {
        if (HasExfatOem(b)) {
            LogicalDriveInfo* rec = AppendLogicalDrive();
            rec->llPartEnd = ReadLE64(b + 72);
            rec->bVolumeKind = kVolumeKindExfat;
            SetName(rec, QStringLiteral("Untitled-ExFAT"));
        }
        return;
    }
    if (!IsFatClusterSize(b[13]))
        return;
    if (std::memcmp(b + 82, "FAT32", 5) != 0 && std::memcmp(b + 54, "FAT16", 5) != 0
        && HasNtfsOem(b))
        AddNtfs(b, fd, sectSize);
    else
        AddFat(b);
}

void AddUnmappedImageVolume(const unsigned char* b, int fd, quint32 sectSize, quint64 imageBytes)
{
    AddSectorZeroVolume(b, fd, sectSize);
    if (!StartEfs)
        AddWholeDiskHfsVolume(b, sectSize, imageBytes);
}

bool AddWholeDiskHfsVolume(const unsigned char* b, quint32 sectSize, quint64 diskBytes)
{
    const bool hfsPlus = std::memcmp(b + 1024, "H+", 2) == 0;
    if ((!hfsPlus && std::memcmp(b + 1024, "HX", 2) != 0) || sectSize == 0)
        return false;
    LogicalDriveInfo* rec = AppendLogicalDrive();
    rec->llPartEnd = diskBytes / sectSize;
    rec->bVolumeKind = hfsPlus ? kVolumeKindHfsPlus : kVolumeKindHfsx;
    return true;
}
