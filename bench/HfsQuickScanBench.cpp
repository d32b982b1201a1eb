// Quick scan of an HFS Plus volume through the catalog gathering, the entry
// passes and the folder tree, into a result store. Prints the files and
// folders found and the seconds taken.
// Usage: salvora_hfs_bench IMAGE START_SECTOR SECTOR_COUNT
//        salvora_hfs_bench --orphan-chain DEPTH IMAGE
// The second form first writes IMAGE: a catalog whose folders form one chain
// DEPTH deep under a parent the catalog lacks, listed deepest first (as a
// damaged catalog sorted by parent ID lists folder IDs that fall with depth).
#include "HfsCatalogImage.h"
#include "common/Drive.h"
#include "recovery/app/GlobalApp.h"
#include "recovery/fs/hfs/MacFileSys.h"
#include "recovery/results/ResultStore.h"
#include "recovery/results/ResultTreeView.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <memory>

namespace {

// Hands out distinct item pointers that nobody dereferences, so that the
// store walks the same paths as with a window.
class CountingView : public ResultTreeView
{
public:
    QTreeWidgetItem* MakeTreeItem(QTreeWidgetItem*, const TreeItemDesc&) override
    {
        return reinterpret_cast<QTreeWidgetItem*>(++m_next * 16);
    }
    void SetTreeItemText(QTreeWidgetItem*, const QString&) override {}
    void ShowTreeRoot(bool) override {}
    void RequestTreeExpand(quint32) override {}
    void RequestPreview(tagNTDIR*, int, const QString&) override {}
    void ReportFolderProgress(quint32) override {}

private:
    quintptr m_next = 0;
};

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
    auto drive = std::make_unique<Drive>();
    QString image = QString::fromLocal8Bit(argv[1]);
    if (image == QLatin1String("--orphan-chain")) {
        image = QString::fromLocal8Bit(argv[3]);
        drive->llSectorCount = WriteOrphanChain(image, QByteArray(argv[2]).toUInt());
        if (drive->llSectorCount == 0) {
            std::fprintf(stderr, "cannot write %s\n", argv[3]);
            return 1;
        }
    } else {
        drive->llStartSector = QByteArray(argv[2]).toULongLong();
        drive->llSectorCount = QByteArray(argv[3]).toULongLong();
    }
    drive->dwSectorSize = 512;
    drive->dwParentId = 1;
    drive->dwDevicePathBytes = SetUtf16Field(drive->DevicePath, sizeof drive->DevicePath, image);
    GlobalApp& app = App();
    app.m_pCurrentDrive = drive.get();
    app.bQuickScan = 1;

    CountingView view;
    ResultStore store(&view);
    MacFileSys fs;
    fs.SetResultStore(&store);
    QElapsedTimer timer;
    timer.start();
    fs.Init();
    fs.SetSource(false);
    if (!fs.OpenVolume()) {
        std::fprintf(stderr, "no HFS Plus volume at sector %llu\n", drive->llStartSector);
        return 1;
    }
    fs.BuildResultTrees();
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("quick scan: %u files, %u folders in %.3f s\n", app.dwFileCount.load(),
                app.dwScanCountB.load(), seconds);
    store.ClearResultLists();
    fs.FreeScanData();
    app.m_pCurrentDrive = nullptr;
    return 0;
}
