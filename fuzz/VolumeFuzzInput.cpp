#include "FuzzInputs.h"
#include "ImageScan.h"
#include "MemorySource.h"

namespace {

void ScanBytes(ScanFamily family, const uint8_t* data, size_t size, bool deep)
{
    MemorySource source(data, size);
    if (!source.ok())
        return;
    ImageScanRequest r;
    r.family = family;
    r.path = source.path();
    r.sectors = size / 512;
    r.deep = deep;
    // A deep scan carves as a user's with every file type selected.
    r.carve = deep;
    ScanImage(r);
}

// A master directory block where a volume header would be marks classic HFS.
ScanFamily MacFamily(const uint8_t* data, size_t size)
{
    return size > 1025 && data[1024] == 'B' && data[1025] == 'D' ? ScanFamily::HfsClassic : ScanFamily::Hfs;
}

} // namespace

void FuzzFatVolume(const uint8_t* data, size_t size) { ScanBytes(ScanFamily::Fat, data, size, false); }
void FuzzExFatVolume(const uint8_t* data, size_t size) { ScanBytes(ScanFamily::ExFat, data, size, false); }
void FuzzNtfsVolume(const uint8_t* data, size_t size) { ScanBytes(ScanFamily::Ntfs, data, size, false); }
void FuzzFatDeepScan(const uint8_t* data, size_t size) { ScanBytes(ScanFamily::Fat, data, size, true); }
void FuzzExFatDeepScan(const uint8_t* data, size_t size) { ScanBytes(ScanFamily::ExFat, data, size, true); }
void FuzzNtfsDeepScan(const uint8_t* data, size_t size) { ScanBytes(ScanFamily::Ntfs, data, size, true); }
void FuzzHfsVolume(const uint8_t* data, size_t size) { ScanBytes(MacFamily(data, size), data, size, false); }
void FuzzHfsDeepScan(const uint8_t* data, size_t size) { ScanBytes(MacFamily(data, size), data, size, true); }
void FuzzApfsVolume(const uint8_t* data, size_t size) { ScanBytes(ScanFamily::Apfs, data, size, true); }
