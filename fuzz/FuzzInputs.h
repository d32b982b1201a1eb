#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// The parsers of on-disk data, each fed arbitrary bytes as its whole source.
// The libFuzzer targets and the engine tests' corpus runs share these.
struct FuzzTarget {
    const char* name;
    void (*run)(const uint8_t* data, size_t size);
};

// Every target, in a fixed order.
const std::vector<FuzzTarget>& FuzzTargets();
// The target of the program's own list (each fuzz program links one list).
const FuzzTarget* FindFuzzTarget(const char* name);

// The target of that name in [first, end); null when there is none.
inline const FuzzTarget* FindFuzzTargetIn(const FuzzTarget* first, const FuzzTarget* end, const char* name)
{
    for (; first != end; ++first)
        if (std::strcmp(first->name, name) == 0)
            return first;
    return nullptr;
}

// The entry points, one per parser family.
void FuzzPartitionMaps(const uint8_t* data, size_t size);
void FuzzFatVolume(const uint8_t* data, size_t size);
void FuzzExFatVolume(const uint8_t* data, size_t size);
void FuzzNtfsVolume(const uint8_t* data, size_t size);
void FuzzFatDeepScan(const uint8_t* data, size_t size);
void FuzzExFatDeepScan(const uint8_t* data, size_t size);
void FuzzNtfsDeepScan(const uint8_t* data, size_t size);
void FuzzHfsVolume(const uint8_t* data, size_t size);
void FuzzHfsDeepScan(const uint8_t* data, size_t size);
void FuzzHeaderFile(const uint8_t* data, size_t size);
void FuzzPropertyList(const uint8_t* data, size_t size);
void FuzzCarvingValidators(const uint8_t* data, size_t size);
void FuzzLznt1(const uint8_t* data, size_t size);
void FuzzScanFile(const uint8_t* data, size_t size);
void FuzzTiffDirectories(const uint8_t* data, size_t size);
void FuzzApfsVolume(const uint8_t* data, size_t size);
void FuzzIsoDisc(const uint8_t* data, size_t size);
void FuzzUdfDisc(const uint8_t* data, size_t size);
void FuzzLostVolumeSearch(const uint8_t* data, size_t size);
void FuzzLostVolumeScanFile(const uint8_t* data, size_t size);
void FuzzImageTrailer(const uint8_t* data, size_t size);
void FuzzUpdateFeed(const uint8_t* data, size_t size);
