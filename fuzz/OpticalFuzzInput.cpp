#include "FuzzInputs.h"
#include "MemorySource.h"

#include "common/ByteOrder.h"
#include "platform/OpticalDevice.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/app/OpticalDriveContext.h"
#include "recovery/engine/fs/optical/CDFilesys.h"
#include "recovery/engine/fs/optical/OpticalDriveInfo.h"
#include "recovery/engine/results/ResultStore.h"

#include <cstring>

namespace {

constexpr size_t kBlock = 2048;

// What the probe of a rewritable disc takes from sector 15 and the
// older-volume table it names; an image answers as a pressed disc, whose
// probe skips it, so the UDF target sets them from the bytes.
void TakeOlderVolumeTable(const uint8_t* data, size_t size, OpticalDiscLayout& disc)
{
    const uint8_t* d = data + 15 * kBlock;
    if (size < 16 * kBlock || d[3] != 'M' || d[4] != 'S')
        return;
    disc.dwDescriptorLocation = ReadLE32(d + 32);
    disc.dwDescriptorLength = ReadLE32(d + 36);
    disc.bDescriptorFlag = disc.dwDescriptorLocation == 0 && disc.dwDescriptorLength > 32;
    const size_t at = size_t(disc.dwDescriptorLocation) * kBlock;
    disc.bMarker = at + 8 <= size && std::memcmp(data + at, "CSMVPSMV", 8) == 0;
}

// The bytes as a disc image in a drive of its own, scanned as the disc scan
// thread scans the selected drive, into a result store that is freed after.
void ScanDiscBytes(const uint8_t* data, size_t size, bool olderVolumes)
{
    MemorySource source(data, size);
    if (!source.ok())
        return;
    std::unique_ptr<OpticalDevice> device = OpenOpticalDevice(source.path());
    if (!device)
        return;
    OpticalDriveContext context;
    OpticalDeviceRecord* drive = RegisterOpticalDrive(&context, *device, "disk9", "disc.iso");
    if (!drive)
        return;
    if (olderVolumes)
        TakeOlderVolumeTable(data, size, drive->disc);
    context.pSelectedDrive = drive;
    GlobalApp& app = App();
    OpticalDriveContext* before = app.m_pOpticalContext;
    app.m_pOpticalContext = &context;
    app.bStopFlag = 0;
    {
        ResultStore store;
        store.ResetScanState();
        CDFilesys fs;
        fs.SetResultStore(&store);
        fs.SetDevice(std::move(device));
        fs.ScanDisc();
        store.ClearResultLists();
        store.ResetScanState();
    }
    app.m_pOpticalContext = before;
}

} // namespace

void FuzzIsoDisc(const uint8_t* data, size_t size) { ScanDiscBytes(data, size, false); }
void FuzzUdfDisc(const uint8_t* data, size_t size) { ScanDiscBytes(data, size, true); }
