#include "FuzzInputs.h"
#include "MemorySource.h"

#include "common/Drive.h"
#include "common/GetVol.h"

#include <QByteArray>

void FuzzPartitionMaps(const uint8_t* data, size_t size)
{
    // A disk without the boot signature is described by the system's disk
    // tool, not by the walks: every input gets it, so each reaches the walks.
    if (size < 512)
        return;
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    bytes[510] = char(0x55);
    bytes[511] = char(0xAA);
    MemorySource source(reinterpret_cast<const uint8_t*>(bytes.constData()), size);
    if (!source.ok())
        return;
    Drive disk{};
    disk.dwDevicePathBytes = SetUtf16Field(disk.DevicePath, sizeof disk.DevicePath, source.path());
    disk.dwSectorSize = 512;
    disk.dwId = 1;
    disk.llTotalBytes = size;
    GetVol volumes;
    volumes.SearchVolumeStandard(&disk);
}
