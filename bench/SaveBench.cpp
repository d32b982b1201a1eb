// Saves every file of an HFS Plus volume to a folder through the saving
// thread, after a quick scan. Prints the bytes saved and the seconds the save
// took (the scan not counted).
// Usage: salvora_save_bench IMAGE START_SECTOR SECTOR_COUNT DESTINATION
#include "BenchSupport.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/hfs/MacFileSys.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/save/QSavingFilesThread.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s IMAGE START_SECTOR SECTOR_COUNT DESTINATION\n", argv[0]);
        return 2;
    }
    const CurrentImageDrive drive(QString::fromLocal8Bit(argv[1]), QByteArray(argv[2]).toULongLong(),
                                  QByteArray(argv[3]).toULongLong());
    GlobalApp& app = App();
    app.bQuickScan = 1;
    app.bListMode = 1;

    CountingView view;
    ResultStore store(&view);
    MacFileSys fs;
    fs.SetResultStore(&store);
    fs.Reset();
    fs.Initialize(App().CurrentScanRequest());
    if (!fs.OpenVolume()) {
        std::fprintf(stderr, "no HFS Plus volume at sector %s\n", argv[2]);
        return 1;
    }
    fs.BuildResultTrees();
    app.m_pMacFileSys = &fs;

    QSavingFilesThread thread;
    const SaveRun run = TimedSave(thread, QString::fromLocal8Bit(argv[4]), 0);
    std::printf("save: %u of %u files, %.1f MiB in %.3f s\n", thread.SavedFiles(), run.files, run.bytes / 1048576.0,
                run.seconds);
    app.m_pMacFileSys = nullptr;
    store.ClearResultLists();
    fs.FreeScanData();
    return thread.SavedFiles() == run.files ? 0 : 1;
}
