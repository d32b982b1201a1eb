#include "FuzzInputs.h"

#include <cstring>

const std::vector<FuzzTarget>& FuzzTargets()
{
    static const std::vector<FuzzTarget> targets = {
        {"partition_maps", FuzzPartitionMaps},
        {"fat", FuzzFatVolume},
        {"exfat", FuzzExFatVolume},
        {"ntfs", FuzzNtfsVolume},
        {"fat_deep", FuzzFatDeepScan},
        {"exfat_deep", FuzzExFatDeepScan},
        {"ntfs_deep", FuzzNtfsDeepScan},
        {"hfs", FuzzHfsVolume},
        {"hfs_deep", FuzzHfsDeepScan},
        {"header_file", FuzzHeaderFile},
        {"property_list", FuzzPropertyList},
        {"carving", FuzzCarvingValidators},
        {"lznt1", FuzzLznt1},
        {"scanfile", FuzzScanFile},
        {"tiff", FuzzTiffDirectories},
        {"apfs", FuzzApfsVolume},
        {"iso", FuzzIsoDisc},
        {"udf", FuzzUdfDisc},
        {"lostvolume", FuzzLostVolumeSearch},
        {"lostvolume_scanfile", FuzzLostVolumeScanFile},
        {"image_trailer", FuzzImageTrailer},
        {"update", FuzzUpdateFeed},
    };
    return targets;
}

const FuzzTarget* FindFuzzTarget(const char* name)
{
    for (const FuzzTarget& t : FuzzTargets())
        if (std::strcmp(t.name, name) == 0)
            return &t;
    return nullptr;
}
