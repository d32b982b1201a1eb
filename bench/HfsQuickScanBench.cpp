// Quick scan of an HFS Plus volume through the catalog gathering, the entry
// passes and the folder tree, into a result store. Prints the files and
// folders found and the seconds taken.
// Usage: salvora_hfs_bench IMAGE START_SECTOR SECTOR_COUNT
//        salvora_hfs_bench --orphan-chain DEPTH IMAGE
// The second form first writes IMAGE: a catalog whose folders form one chain
// DEPTH deep under a parent the catalog lacks, listed deepest first (as a
// damaged catalog sorted by parent ID lists folder IDs that fall with depth).
#include "BenchSupport.h"
#include "support/hfs/HfsCatalogImage.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/hfs/MacFileSys.h"
#include "recovery/engine/results/ResultStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

// Returns the volume's length in sectors.
quint64 WriteOrphanChain(const QString& path, quint32 depth)
{
    constexpr quint32 kFirstId = 1000;
    constexpr quint32 kMissingParent = 900;
    constexpr int kRecordsPerNode = 30;
    HfsCatalogImage catalog;
    // Folder k (1 deepest, depth top) has the ID kFirstId + k; its parent is the next.
    for (quint32 k = 1; k <= depth; ++k) {
        if (k % kRecordsPerNode == 0)
            catalog.NewNode();
        const quint32 parent = k == depth ? kMissingParent : kFirstId + k + 1;
        catalog.Folder(parent, kFirstId + k, QStringLiteral("f%1").arg(k));
    }
    return catalog.WriteVolume(path);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s IMAGE START_SECTOR SECTOR_COUNT\n"
                             "       %s --orphan-chain DEPTH IMAGE\n", argv[0], argv[0]);
        return 2;
    }
    QString image = QString::fromLocal8Bit(argv[1]);
    quint64 start = 0;
    quint64 sectors = 0;
    if (image == QLatin1String("--orphan-chain")) {
        image = QString::fromLocal8Bit(argv[3]);
        sectors = WriteOrphanChain(image, QByteArray(argv[2]).toUInt());
        if (sectors == 0) {
            std::fprintf(stderr, "cannot write %s\n", argv[3]);
            return 1;
        }
    } else {
        start = QByteArray(argv[2]).toULongLong();
        sectors = QByteArray(argv[3]).toULongLong();
    }
    const CurrentImageDrive drive(image, start, sectors);
    GlobalApp& app = App();
    app.bQuickScan = 1;

    CountingView view;
    ResultStore store(&view);
    MacFileSys fs;
    fs.SetResultStore(&store);
    QElapsedTimer timer;
    timer.start();
    fs.Reset();
    fs.Initialize(App().CurrentScanRequest());
    if (!fs.OpenVolume()) {
        std::fprintf(stderr, "no HFS Plus volume at sector %llu\n", start);
        return 1;
    }
    fs.BuildResultTrees();
    PrintQuickScan(timer.nsecsElapsed() / 1e9);
    store.ClearResultLists();
    fs.FreeScanData();
    return 0;
}
