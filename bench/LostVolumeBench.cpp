// Searches a disk image for lost volumes and prints the time and every volume
// found; run by bench/lost-volume.sh beside a partition-recovery tool.
#include "BenchSupport.h"

#include "common/Drive.h"
#include "common/DriveList.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/lostvolume/QSearchVolumeThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutexLocker>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString image;
    if (!ImageArgument(argc, argv, &image))
        return 2;
    auto* disk = new Drive();
    disk->dwDevicePathBytes = SetUtf16Field(disk->DevicePath, sizeof disk->DevicePath, image);
    disk->llTotalBytes = quint64(QFileInfo(image).size());
    disk->dwSectorSize = 512;
    {
        QMutexLocker lock(&DriveListLock());
        disk->dwId = dwGlobalId++;
        AppendToDriveList(disk);
    }
    App().m_pCurrentDrive = disk;

    QSearchVolumeThread thread;
    QElapsedTimer clock;
    clock.start();
    thread.StartThread(disk->llTotalBytes / 512);
    thread.wait();
    const double seconds = clock.nsecsElapsed() / 1e9;
    std::printf("lost-volume search: %.3f s, %.2f GB/s\n", seconds, disk->llTotalBytes / seconds / 1e9);
    QMutexLocker lock(&DriveListLock());
    for (const Drive* d = pDriveListStart; d; d = d->pNext)
        if (d->dwFoundBySearch == 1)
            std::printf("  %-6s start %10llu size %10llu  %s\n", GetTextField(d->FileSystemName, 16).constData(),
                        static_cast<unsigned long long>(d->llStartSector),
                        static_cast<unsigned long long>(d->llSectorCount),
                        qPrintable(GetUtf16Field(d->DisplayName, 256, d->dwNameBytes)));
    App().m_pCurrentDrive = nullptr;
    for (Drive* d = pDriveListStart; d; d = d->pNext)
        delete[] d->pLostData;
    FreeDriveList();
    return 0;
}
