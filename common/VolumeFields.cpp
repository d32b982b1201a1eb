/*
 * Fills the name, file-system and size fields of a Drive record. The setters read other fields of
 * the same record, so those must be set first: the volume name, the partition type of a FAT
 * volume, the sector count and the sector size.
 */
#include "common/VolumeFields.h"

#include "common/BootSector.h"
#include "common/FileSystemCodes.h"
#include "common/MbrChain.h"
#include "common/SizeString.h"

#include <cstring>

void CopyVolumeNameToDisplay(Drive* vol)
{
    std::memcpy(vol->DisplayName, vol->VolumeName, sizeof vol->DisplayName);
}

void SetFileSystemName(Drive* vol, const QByteArray& name)
{
    SetTextField(vol->FileSystemName, sizeof vol->FileSystemName, 15, name);
}

// The partition type is kept for FAT, exFAT and NTFS and cleared for the other named kinds; an
// unknown kind keeps both type and tag. A new kind needs a case of its own, or the default lists
// it as HFS+.
void SetVolumeFileSystem(Drive* vol, quint8 volumeKind)
{
    switch (volumeKind) {
    // HFSX shares the HFS+ code; only the tag tells them apart.
    case kVolumeKindHfsx:
        vol->bFileSystem = kDriveHfsPlus;
        vol->bPartitionType = 0;
        SetFileSystemName(vol, "HFSX");
        break;
    case kVolumeKindFat:
        vol->bFileSystem = kDriveFat;
        SetFileSystemName(vol, FatFileSystemName(vol->bPartitionType));
        break;
    case kVolumeKindExfat:
        vol->bFileSystem = kDriveExFat;
        SetFileSystemName(vol, "ExFAT");
        break;
    case kVolumeKindNtfs:
        vol->bFileSystem = kDriveNtfs;
        SetFileSystemName(vol, "NTFS");
        break;
    case kVolumeKindApfs:
        vol->bFileSystem = kDriveApfs;
        vol->bPartitionType = 0;
        SetFileSystemName(vol, "APFS");
        break;
    case kVolumeKindHfs:
        vol->bFileSystem = kDriveHfs;
        vol->bPartitionType = 0;
        SetFileSystemName(vol, "HFS");
        break;
    case kVolumeKindIso9660:
    case kVolumeKindUdf:
        vol->bFileSystem = kDriveUnnamed;   // the disc readers take it; no volume scanner does
        vol->bPartitionType = 0;
        SetFileSystemName(vol, volumeKind == kVolumeKindUdf ? "UDF" : "ISO 9660");
        break;
    case kVolumeKindUnknown:
        vol->bFileSystem = kDriveUnnamed;   // listed, tagged with nothing
        break;
    default:
        vol->bFileSystem = kDriveHfsPlus;
        vol->bPartitionType = 0;
        SetFileSystemName(vol, "HFS+");
        break;
    }
}

void SetVolumeSizeText(Drive* vol, bool terabytes)
{
    // The whole field is copied from this buffer, so SizeText may be no larger than 32 bytes.
    unsigned char text[32];
    GetSizeString(static_cast<qint64>(vol->llSectorCount), text, vol->dwSectorSize, terabytes);
    std::memcpy(vol->SizeText, text, sizeof vol->SizeText);
}
