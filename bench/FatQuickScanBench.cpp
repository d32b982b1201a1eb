// Quick scan of a FAT volume image: boot sector, FAT, the directory tree and
// the result store. Prints the files and folders found and the seconds taken.
// Usage: salvora_fat_bench IMAGE
#include "BenchSupport.h"

#include "recovery/app/GlobalApp.h"
#include "recovery/fs/fat/CDosPartition.h"
#include "recovery/results/ResultStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s IMAGE\n", argv[0]);
        return 2;
    }
    const QString image = QString::fromLocal8Bit(argv[1]);
    const quint64 sectors = ImageSectors(image);
    const CurrentImageDrive drive(image, 0, sectors, 2);
    GlobalApp& app = App();
    app.bQuickScan = 1;
    app.bAllCategories = 1;

    CountingView view;
    ResultStore store(&view);
    CDosPartition fs;
    fs.SetResultStore(&store);
    QElapsedTimer timer;
    timer.start();
    fs.Initialize(0, sectors, image, false);
    fs.StartScan();
    PrintQuickScan(timer.nsecsElapsed() / 1e9);
    store.ClearResultLists();
    fs.Cleanup();
    return 0;
}
