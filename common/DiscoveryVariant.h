#pragma once

// What the two programs' device loads do differently on the one discovery.
// Each difference is a flag here; the discovery reads it where it applies.
struct DiscoveryVariant {
    bool bTerabyteSizes;        // size texts go up to TB; without it GB is the largest unit
    bool bWholeDiskInfoProbes;  // `diskutil info` of whole disks: the external test and the description of an unmapped disk
    bool bSkipApfsContainers;   // the disks APFS synthesises for its containers are not listed
    bool bSpecialMedia;         // a removable "Apple iPod Media" is marked
    bool bSystemVolumeNames;    // partition-map volumes take the names the system reports for them
    bool bGptFreeSpace;         // the free areas of GUID tables are listed as FreeSpace records
    bool bApfsPartitions;       // a GUID table's APFS container partitions are listed as volumes
};

inline constexpr DiscoveryVariant kRecoveryDiscovery{true, true, true, true, true, false, false};
inline constexpr DiscoveryVariant kRepairDiscovery{false, false, false, false, false, true, true};
