// Quick scan of an NTFS image through the folder indexes and the records no
// index reached, into a result store. Prints the files and folders found and
// the seconds taken. Usage: salvora_ntfs_bench IMAGE
#include "BenchSupport.h"

#include "recovery/app/GlobalApp.h"
#include "recovery/fs/ntfs/NTFileSys.h"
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
    GlobalApp& app = App();
    app.bQuickScan = 1;
    app.bAllCategories = 1;
    ResultStore store;
    NTFileSys fs;
    fs.SetResultStore(&store);
    QElapsedTimer timer;
    timer.start();
    fs.Reset();
    fs.Initialize(0, ImageSectors(image), image, true);
    fs.StartScan();
    PrintQuickScan(timer.nsecsElapsed() / 1e9);
    store.ClearResultLists();
    fs.FreeScanData();
    return app.bDeepScan ? 1 : 0;
}
