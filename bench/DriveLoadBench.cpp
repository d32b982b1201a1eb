// Loads the drive list as one of the programs does, LOADS times after a first
// load that names the disks, and prints the seconds of each; run by
// bench/drive-load.sh, which counts the opens and processes of a load. With
// "list" it prints the records of the last load, to compare two builds.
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

void PrintRecords()
{
    QMutexLocker lock(&DriveListLock());
    for (const Drive* d = pDriveListStart; d; d = d->pNext)
        std::printf("%u %u %s %s [%s] %s %llu %u %u %u %u\n", d->dwId, d->dwParentId,
                    GetTextField(d->BsdName, sizeof d->BsdName).constData(),
                    GetTextField(d->MediaName, sizeof d->MediaName).constData(),
                    qPrintable(GetUtf16Field(d->DisplayName, sizeof d->DisplayName, d->dwNameBytes)),
                    qPrintable(GetUtf16Field(d->DevicePath, sizeof d->DevicePath, d->dwDevicePathBytes)),
                    static_cast<unsigned long long>(d->llTotalBytes), d->dwSectorSize, d->dwKind, d->bFileSystem,
                    d->bExternal);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool list = argc == 4 && std::strcmp(argv[3], "list") == 0;
    if ((argc != 3 && !list) || (std::strcmp(argv[1], "salvora") != 0 && std::strcmp(argv[1], "mendora") != 0)) {
        std::fprintf(stderr, "usage: %s salvora|mendora LOADS [list]\n", argv[0]);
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
    if (list)
        PrintRecords();
    return 0;
}
