// Quick scan of an NTFS image through the folder indexes and the records no
// index reached, into a result store. Prints the files and folders found and
// the seconds taken. Usage: salvora_ntfs_bench IMAGE
#include "BenchSupport.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/ntfs/NTFileSys.h"
#include "recovery/engine/results/ResultStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    QString image;
    if (!ImageArgument(argc, argv, &image))
        return 2;
    GlobalApp& app = App();
    app.bQuickScan = 1;
    app.bAllCategories = 1;
    ResultStore store;
    NTFileSys fs;
    fs.SetResultStore(&store);
    QElapsedTimer timer;
    timer.start();
    fs.Reset();
    fs.Initialize(App().ScanRequestFor(0, ImageSectors(image), image, true));
    fs.StartScan();
    PrintQuickScan(timer.nsecsElapsed() / 1e9);
    store.ClearResultLists();
    fs.FreeScanData();
    return app.bDeepScan ? 1 : 0;
}
