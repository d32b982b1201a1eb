#pragma once
#include "BenchSupport.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/ScanRequest.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/save/QSavingFilesThread.h"

#include <QCoreApplication>

#include <cstdio>

// The body of a save benchmark: a quick scan of the image by the scanner of its
// file system, which the savers then find in `slot`, and every live file saved
// to the destination through the saving thread. Prints the files and bytes
// saved and the seconds the save took (the scan not counted).
// Usage of the program: BENCH IMAGE DESTINATION
template <class Scanner> int SaveAfterQuickScan(int argc, char** argv, quint8 fileSystem, Scanner*& slot)
{
    QCoreApplication qapp(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IMAGE DESTINATION\n", argv[0]);
        return 2;
    }
    const QString image = QString::fromLocal8Bit(argv[1]);
    const CurrentImageDrive drive(image, 0, ImageSectors(image), fileSystem);
    GlobalApp& app = App();
    app.bQuickScan = 1;
    app.bListMode = 1;
    app.bAllCategories = 1;

    ResultStore store;
    Scanner fs;
    fs.SetResultStore(&store);
    fs.Initialize(App().ScanRequestFor(0, drive.drive().llSectorCount, image, false));
    fs.StartScan();
    slot = &fs;

    QSavingFilesThread thread;
    // Deleted entries (flag 0x01) are not saved.
    const SaveRun run = TimedSave(thread, QString::fromLocal8Bit(argv[2]), 0x01);
    std::printf("save: %u files, %.1f MiB in %.3f s\n", thread.SavedFiles(), run.bytes / 1048576.0, run.seconds);
    slot = nullptr;
    store.ClearResultLists();
    fs.FreeScanData();
    return thread.FailedFiles() == 0 && thread.IncompleteFiles() == 0 ? 0 : 1;
}
