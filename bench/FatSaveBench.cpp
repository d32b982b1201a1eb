// Saves every file of a FAT volume to a folder through the saving thread,
// after a quick scan. Prints the bytes saved and the seconds the save took
// (the scan not counted).
// Usage: salvora_fat_save_bench IMAGE DESTINATION
#include "common/Drive.h"
#include "recovery/app/GlobalApp.h"
#include "recovery/fs/fat/CDosPartition.h"
#include "recovery/results/ResultStore.h"
#include "recovery/results/tagNTDIR.h"
#include "recovery/save/QSavingFilesThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IMAGE DESTINATION\n", argv[0]);
        return 2;
    }
    const QString image = QString::fromLocal8Bit(argv[1]);
    auto drive = std::make_unique<Drive>();
    drive->llSectorCount = quint64(QFileInfo(image).size()) / 512;
    drive->dwSectorSize = 512;
    drive->dwParentId = 1;
    drive->bFileSystem = 2;
    drive->dwDevicePathBytes = SetUtf16Field(drive->DevicePath, sizeof drive->DevicePath, image);
    GlobalApp& app = App();
    app.m_pCurrentDrive = drive.get();
    app.bQuickScan = 1;
    app.bListMode = 1;
    app.bAllCategories = 1;

    ResultStore store;
    CDosPartition fs;
    fs.SetResultStore(&store);
    fs.Initialize(0, drive->llSectorCount, image, false);
    fs.StartScan();
    app.m_pDosPartition = &fs;

    quint64 bytes = 0;
    quint32 files = 0;
    for (const tagNTDIR* e = app.m_pEntryList; e; e = e->pNext) {
        if (!(e->bAttributes & 0x10) && !(e->bFlags & 0x01)) {
            bytes += e->llSize;
            ++files;
        }
    }
    QSavingFilesThread thread;
    QElapsedTimer timer;
    timer.start();
    thread.StartThread(QString::fromLocal8Bit(argv[2]), 1, app.m_pEntryList, files);
    thread.wait();
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("save: %u files, %.1f MiB in %.3f s\n", thread.SavedFiles(), bytes / 1048576.0, seconds);
    app.m_pDosPartition = nullptr;
    store.ClearResultLists();
    fs.Cleanup();
    app.m_pCurrentDrive = nullptr;
    return thread.FailedFiles() == 0 && thread.IncompleteFiles() == 0 ? 0 : 1;
}
