// Quick scan of an HFS Plus volume through the catalog gathering, the entry
// passes and the folder tree, into a result store. Prints the files and
// folders found and the seconds taken.
// Usage: salvora_hfs_bench IMAGE START_SECTOR SECTOR_COUNT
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s IMAGE START_SECTOR SECTOR_COUNT\n", argv[0]);
        return 2;
    }
    auto drive = std::make_unique<Drive>();
    drive->llStartSector = QByteArray(argv[2]).toULongLong();
    drive->llSectorCount = QByteArray(argv[3]).toULongLong();
    drive->dwSectorSize = 512;
    drive->dwParentId = 1;
    drive->dwDevicePathBytes =
        SetUtf16Field(drive->DevicePath, sizeof drive->DevicePath, QString::fromLocal8Bit(argv[1]));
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
        std::fprintf(stderr, "no HFS Plus volume at sector %s\n", argv[2]);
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
