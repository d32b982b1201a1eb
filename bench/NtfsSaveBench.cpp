// Saves every live file of an NTFS volume to a folder through the saving
// thread, after a quick scan. Prints the files and bytes saved and the seconds
// the save took (the scan not counted).
// Usage: salvora_ntfs_save_bench IMAGE DESTINATION
#include "BenchSupport.h"

#include "recovery/app/GlobalApp.h"
#include "recovery/fs/ntfs/NTFileSys.h"
#include "recovery/results/ResultStore.h"
#include "recovery/save/QSavingFilesThread.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IMAGE DESTINATION\n", argv[0]);
        return 2;
    }
    const QString image = QString::fromLocal8Bit(argv[1]);
    const CurrentImageDrive drive(image, 0, ImageSectors(image), 4);
    GlobalApp& app = App();
    app.bQuickScan = 1;
    app.bListMode = 1;
    app.bAllCategories = 1;

    ResultStore store;
    NTFileSys fs;
    fs.SetResultStore(&store);
    fs.Initialize(0, drive.drive().llSectorCount, image, false);
    fs.StartScan();
    app.m_pNTFileSys = &fs;

    QSavingFilesThread thread;
    // Deleted entries (flag 0x01) are not saved.
    const SaveRun run = TimedSave(thread, QString::fromLocal8Bit(argv[2]), 0x01);
    std::printf("save: %u files, %.1f MiB in %.3f s\n", thread.SavedFiles(), run.bytes / 1048576.0, run.seconds);
    app.m_pNTFileSys = nullptr;
    store.ClearResultLists();
    fs.Cleanup();
    return thread.FailedFiles() == 0 && thread.IncompleteFiles() == 0 ? 0 : 1;
}
