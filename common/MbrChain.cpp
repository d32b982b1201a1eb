#include "common/MbrChain.h"

#include "common/BackupBootSector.h"
#include "common/BootSector.h"
#include "common/ByteOrder.h"
#include "common/Drive.h"
#include "common/LinkedList.h"
#include "common/SectorRead.h"

#include <QByteArray>
#include <QSet>
#include <QString>

LogicalDriveInfo* StartEfs = nullptr;
LogicalDriveInfo* Efs = nullptr;
quint64 dwSectorNo = 0;
quint32 dwFirstExtendedOffset = 0;
quint8 myExtended = 0;
quint32 dwDriveNameNumber = 1;

namespace {

// Far beyond any real chain; a damaged one that links back or fans out stops here.
constexpr int kMaxChainDepth = 128;
constexpr int kMaxTables = 1024;
constexpr int kEntryOffset = 446;
constexpr int kEntrySize = 16;

// Extended boot records already read by the current walk.
QSet<quint64>& VisitedTables()
{
    static QSet<quint64> visited;
    return visited;
}

bool IsFatType(quint8 t)
{
    return t == 0x01 || t == 0x04 || t == 0x06 || t == 0x0B || t == 0x0C || t == 0x0E;
}

bool IsNtfsGroupType(quint8 t)
{
    return t == 0x07 || t == 0x42 || t == 0x86 || t == 0x87;
}

bool IsExtendedType(quint8 t)
{
    return t == 0x05 || t == 0x0F;
}

LogicalDriveInfo* AppendPartition(const unsigned char* entry)
{
    LogicalDriveInfo* rec = AppendLogicalDrive();
    rec->llPartStart = dwSectorNo + ReturnRelativeSector(entry);
    rec->llPartEnd = rec->llPartStart + ReadLE32(entry + 12);
    rec->bMapScheme = 3;
    SetUtf16Field(rec->PartName, sizeof rec->PartName,
                  QStringLiteral("Drive %1").arg(dwDriveNameNumber));
    ++dwDriveNameNumber;
    return rec;
}

// A partition whose boot sector was overwritten takes its kind from a copy.
void TakeKindFromBackup(LogicalDriveInfo* rec, const char16_t* path, quint32 sectSize)
{
    const int fd = OpenDevice(QString::fromUtf16(path));
    if (fd >= 0)
        TakeKindFromBackupBootSector(rec, fd, sectSize);
    CloseDevice(fd);
}

// A partition of the NTFS type group holds NTFS only when its boot sector says so.
void ClassifyNtfsGroup(LogicalDriveInfo* rec, const char16_t* path, quint32 sectSize)
{
    QByteArray boot(sectSize, '\0');
    const qint64 start = static_cast<qint64>(rec->llPartStart);
    ReadDisk(path, start, boot.data(), sectSize, sectSize);
    const auto* b = reinterpret_cast<const unsigned char*>(boot.constData());
    if (HasExfatOem(b)) {
        rec->bPartType = 3;
        rec->bVolumeKind = kVolumeKindExfat;
    } else if (HasNtfsOem(b)) {
        rec->bVolumeKind = kVolumeKindNtfs;
        rec->bClusterSectors = b[13];
        rec->llMftSector = ReadLE64(b + 48) * rec->bClusterSectors;
    } else {
        rec->bVolumeKind = kVolumeKindUnknown;
        TakeKindFromBackup(rec, path, sectSize);
    }
}

void FollowExtended(const unsigned char* entry, const char16_t* path, quint32 sectSize)
{
    const quint32 rel = ReturnRelativeSector(entry);
    quint64 restore = 0;
    if (dwFirstExtendedOffset == 0) {
        dwFirstExtendedOffset = rel;
    } else {
        restore = dwSectorNo;
        dwSectorNo = rel;
    }
    ++myExtended;
    dwSectorNo += dwFirstExtendedOffset;
    ReturnLogicalDrivesInfo(path, dwSectorNo, sectSize);
    dwSectorNo = restore;
    --myExtended;
}

} // namespace

LogicalDriveInfo* AppendLogicalDrive()
{
    auto* rec = new LogicalDriveInfo();
    AppendToList(StartEfs, Efs, rec, &LogicalDriveInfo::pNextPart);
    return rec;
}

void FreeLogicalDriveList()
{
    FreeList(StartEfs, Efs, &LogicalDriveInfo::pNextPart);
}

void ResetMbrWalkState()
{
    dwSectorNo = 0;
    dwFirstExtendedOffset = 0;
    myExtended = 0;
    dwDriveNameNumber = 1;
}

bool ReturnLogicalDrivesInfo(const char16_t* path, quint64 sector, quint32 sectSize)
{
    QSet<quint64>& visited = VisitedTables();
    if (myExtended == 0)
        visited.clear();
    if (sectSize < 512 || myExtended > kMaxChainDepth || visited.size() >= kMaxTables
        || visited.contains(sector))
        return false;
    visited.insert(sector);

    QByteArray table(sectSize, '\0');
    if (ReadDisk(path, static_cast<qint64>(sector), table.data(), sectSize, sectSize) == 0)
        return false;

    bool found = false;
    for (int i = 0; i < 4; ++i) {
        const auto* entry =
            reinterpret_cast<const unsigned char*>(table.constData()) + kEntryOffset + i * kEntrySize;
        const quint8 type = entry[4];
        if (IsFatType(type)) {
            LogicalDriveInfo* rec = AppendPartition(entry);
            rec->bVolumeKind = kVolumeKindFat;
            rec->bPartType = type;
            found = true;
        } else if (IsNtfsGroupType(type)) {
            LogicalDriveInfo* rec = AppendPartition(entry);
            rec->bPartType = type;
            ClassifyNtfsGroup(rec, path, sectSize);
            found = true;
        } else if (type == 0xAF) {
            AppendPartition(entry)->bVolumeKind = kVolumeKindHfsPlus;
            found = true;
        } else if (IsExtendedType(type)) {
            FollowExtended(entry, path, sectSize);
            found = true;
        }
    }
    return found;
}
