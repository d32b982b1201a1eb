#pragma once
#include <QString>
#include <QtGlobal>

// One MBR volume of the drive list whose system identifier is being looked for.
struct MbrVolumeEntry {
    quint64 llStartSector = 0;
    char Identifier[24] = {};            // "disk2s3"; empty until found
    unsigned char DevicePath[256] = {};  // the disk's path, UTF-16
    quint32 dwDevicePathBytes = 0;
    MbrVolumeEntry* pNext = nullptr;
};

extern MbrVolumeEntry* pMbrVolumeStart;
extern MbrVolumeEntry* pMbrVolumeEnd;

void FreeMbrVolumeList();

// The entry number of the `pdisk -dump` line whose start column holds
// startSector (or its half, for maps of two-sector blocks); empty when none.
QString FindApmEntryNumber(const QString& dump, qint64 startSector);

// Names the MBR volume entries of the disk at devicePath from `fdisk` output.
void NameMbrVolumes(const QString& fdiskOutput, const QString& devicePath);

// "disk3" for "/dev/rdisk3" and "/dev/disk3".
QString DiskNameOfPath(const QString& devicePath);
