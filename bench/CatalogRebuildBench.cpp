// Raw catalog scan, clean-up and catalog tree build of an HFS Plus volume,
// the tree going to a work folder. Prints the records placed, the tree's nodes
// and the seconds taken.
// Usage: mendora_rebuild_bench IMAGE START_SECTOR SECTOR_COUNT WORK_FOLDER
#include "common/Drive.h"
#include "repair/engine/RebuildThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s IMAGE START_SECTOR SECTOR_COUNT WORK_FOLDER\n", argv[0]);
        return 2;
    }
    Drive drive{};
    drive.dwDevicePathBytes = SetUtf16Field(drive.DevicePath, sizeof drive.DevicePath, QString::fromLocal8Bit(argv[1]));
    drive.dwSectorSize = 512;
    drive.llStartSector = QByteArray(argv[2]).toULongLong();
    drive.llSectorCount = QByteArray(argv[3]).toULongLong();

    RebuildThread pass;
    QElapsedTimer timer;
    timer.start();
    pass.CleanList();
    pass.InitialSettings(drive, QString::fromLocal8Bit(argv[4]));
    pass.FillAllStructureTypes();
    pass.OrphanFolder();
    pass.CatalogScan();
    pass.RebuildCatalogDirectory();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const CatalogBuildResult& r = pass.CatalogBuild();
    if (!r.ok) {
        std::fprintf(stderr, "no tree: %s\n", qPrintable(r.error));
        return 1;
    }
    std::printf("catalog rebuild: %u records, %u nodes (%u unreadable) in %.3f s\n", r.placed, r.tree.nodes,
                r.unreadable, seconds);
    return 0;
}
