// Loads the drive list as one of the programs does, LOADS times after a first
// load that names the disks, and prints the seconds of each; run by
// bench/drive-load.sh, which counts the opens and processes of a load.
#include "common/Drive.h"
#include "common/DriveList.h"
#include "recovery/engine/app/DeviceLoad.h"
#include "repair/app/QThreadDevicesLoad.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutexLocker>

#include <cstdio>
#include <cstring>
#include <functional>

namespace {

int CountVolumes()
{
    QMutexLocker lock(&DriveListLock());
    int volumes = 0;
    for (const Drive* d = pDriveListStart; d; d = d->pNext)
        volumes += d->dwParentId != 0 ? 1 : 0;
    return volumes;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3 || (std::strcmp(argv[1], "salvora") != 0 && std::strcmp(argv[1], "mendora") != 0)) {
        std::fprintf(stderr, "usage: %s salvora|mendora LOADS\n", argv[0]);
        return 2;
    }
    const std::function<void()> load = std::strcmp(argv[1], "salvora") == 0 ? std::function<void()>(ReloadDriveList)
                                                                          : mendora::ReloadRepairDriveList;
    const int loads = std::atoi(argv[2]);
    load();
    for (int i = 0; i < loads; ++i) {
        QElapsedTimer clock;
        clock.start();
        load();
        std::printf("%s load: %.3f s, %d volumes\n", argv[1], clock.nsecsElapsed() / 1e9, CountVolumes());
    }
    return 0;
}
