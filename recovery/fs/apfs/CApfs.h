#pragma once
#include "recovery/fs/fat/CDosPartition.h"

// The APFS scanner: it reads no APFS structure and searches the volume by file
// signatures alone, as the FAT scanner's body with a made-up geometry (every
// sector a cluster, no FAT), so a found file's cluster is its sector relative
// to the volume. One object lives for the whole process; the home window makes
// it and GlobalApp deletes it at exit.
class CApfs : public CDosPartition
{
    Q_OBJECT

public:
    CApfs() = default;

    // A quick request shows the switch notice, then runs the same search.
    void StartScan() override;
    void DeepScan() override;

private:
    void SetSectorGeometry();
    void WalkClusters();
};
