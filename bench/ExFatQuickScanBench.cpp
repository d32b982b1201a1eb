// Quick scan of an exFAT volume image: boot region, bitmap, the directory
// tree and the result store. Prints the files and folders found and the
// seconds taken. Usage: salvora_exfat_bench IMAGE
#include "BenchSupport.h"

#include "recovery/app/GlobalApp.h"
#include "recovery/fs/ScanResultsLink.h"
#include "recovery/fs/exfat/CexFAT.h"
#include "recovery/results/ResultStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

class SilentLink : public ScanResultsLink
{
public:
    void ShowSwitchToDeepScanMode() override {}
    void ShowSwitchToDeepScanModeClose() override {}
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s IMAGE\n", argv[0]);
        return 2;
    }
    const QString image = QString::fromLocal8Bit(argv[1]);
    const quint64 sectors = ImageSectors(image);
    const CurrentImageDrive drive(image, 0, sectors, 3);
    GlobalApp& app = App();
    app.bQuickScan = 1;
    app.bAllCategories = 1;

    CountingView view;
    ResultStore store(&view);
    SilentLink link;
    CexFAT fs;
    fs.SetResultStore(&store);
    fs.SetResultsLink(&link);
    QElapsedTimer timer;
    timer.start();
    fs.Initialize(0, sectors, image, false);
    fs.StartScan();
    PrintQuickScan(timer.nsecsElapsed() / 1e9);
    store.ClearResultLists();
    fs.Cleanup();
    return 0;
}
