#include "FuzzInputs.h"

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
    const std::vector<FuzzTarget>& targets = FuzzTargets();
    return FindFuzzTargetIn(targets.data(), targets.data() + targets.size(), name);
}
