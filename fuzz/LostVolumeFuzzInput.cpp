#include "LostVolumeFuzzInput.h"
#include "FuzzInputs.h"
#include "MemorySource.h"

#include "common/Drive.h"
#include "common/DriveList.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/lostvolume/LostVolumeScanFile.h"
#include "recovery/engine/lostvolume/QSearchVolumeThread.h"

#include <QMutexLocker>

#include <vector>

Drive* SearchLostVolumes(const QString& image, quint64 sectors)
{
    auto* disk = new Drive();
    disk->dwDevicePathBytes = SetUtf16Field(disk->DevicePath, sizeof disk->DevicePath, image);
    disk->llTotalBytes = sectors * 512;
    disk->dwSectorSize = 512;
    {
        QMutexLocker lock(&DriveListLock());
        disk->dwId = dwGlobalId++;
        AppendToDriveList(disk);
    }
    GlobalApp& app = App();
    app.m_pCurrentDrive = disk;
    app.bStopFlag = 0;
    QSearchVolumeThread thread;
    thread.StartThread(sectors);
    thread.wait();
    app.m_pCurrentDrive = nullptr;
    return disk;
}

void FreeDriveListAndLostData()
{
    QMutexLocker lock(&DriveListLock());
    for (Drive* d = pDriveListStart; d; d = d->pNext) {
        delete[] d->pLostData;
        d->pLostData = nullptr;
    }
    FreeDriveList();
    App().dwLostVolumeCount = 0;
}

void FuzzLostVolumeSearch(const uint8_t* data, size_t size)
{
    MemorySource source(data, size);
    if (!source.ok())
        return;
    SearchLostVolumes(source.path(), size / 512);
    FreeDriveListAndLostData();
}

void FuzzLostVolumeScanFile(const uint8_t* data, size_t size)
{
    MemorySource source(data, size);
    if (!source.ok())
        return;
    std::vector<Drive*> records;
    ReadLostVolumeScanFile(source.path(), &records);
    for (Drive* d : records) {
        delete[] d->pLostData;
        delete d;
    }
}
