#include "common/RepairDeviceList.h"

#include "common/DiskToolText.h"
#include "common/DriveList.h"
#include "common/GetDisk.h"
#include "common/GetVol.h"
#include "common/RepairToolText.h"
#include "common/UsbSerialNumbers.h"
#include "platform/BlockDevices.h"
#include "platform/ToolRunner.h"

bool InAnyVolumeEncrypted(const QString& devicePath)
{
    return NamesCoreStorage(ToolOutputLines(QStringLiteral("diskutil"), {QStringLiteral("list"), devicePath}));
}

void LoadRepairDeviceList(const QString& systemRoot)
{
    // One reading of the devices and one report of the tool on all disks
    // answer the whole load (the caller's, when it has made them already).
    const MediaSnapshot media;
    const DiskToolAnswers reports;
    GetDisk(kRepairDiscovery);
    GetUSBSerialNumber();
    for (Drive* d = pDriveListStart; d; d = d->pNext) {
        TakeUsbSerialNumber(d);
        d->repair.bEncrypted = InAnyVolumeEncrypted(DevicePathOf(*d)) ? 1 : 0;
    }
    GetVol vol;
    vol.GetLogicalVolumes(systemRoot);
}
