// Quick scan of an exFAT volume image: boot region, bitmap, the directory
// tree and the result store. Prints the files and folders found and the
// seconds taken. Usage: salvora_exfat_bench IMAGE
#include "common/Drive.h"
#include "recovery/app/GlobalApp.h"
#include "recovery/fs/ScanResultsLink.h"
#include "recovery/fs/exfat/CexFAT.h"
#include "recovery/results/ResultStore.h"
#include "recovery/results/ResultTreeView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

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
    const quint64 sectors = quint64(QFileInfo(image).size()) / 512;
    auto drive = std::make_unique<Drive>();
    drive->llSectorCount = sectors;
    drive->dwSectorSize = 512;
    drive->dwParentId = 1;
    drive->bFileSystem = 3;
    drive->dwDevicePathBytes = SetUtf16Field(drive->DevicePath, sizeof drive->DevicePath, image);
    GlobalApp& app = App();
    app.m_pCurrentDrive = drive.get();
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
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("quick scan: %u files, %u folders in %.3f s\n", app.dwFileCount.load(),
                app.dwScanCountB.load(), seconds);
    store.ClearResultLists();
    fs.Cleanup();
    app.m_pCurrentDrive = nullptr;
    return 0;
}
