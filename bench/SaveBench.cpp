// Saves every file of an HFS Plus volume to a folder through the saving
// thread, after a quick scan. Prints the bytes saved and the seconds the save
// took (the scan not counted).
// Usage: salvora_save_bench IMAGE START_SECTOR SECTOR_COUNT DESTINATION
#include "common/Drive.h"
#include "recovery/app/GlobalApp.h"
#include "recovery/fs/hfs/MacFileSys.h"
#include "recovery/results/ResultStore.h"
#include "recovery/results/ResultTreeView.h"
#include "recovery/results/tagNTDIR.h"
#include "recovery/save/QSavingFilesThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <memory>

namespace {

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
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s IMAGE START_SECTOR SECTOR_COUNT DESTINATION\n", argv[0]);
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
    app.bListMode = 1;

    CountingView view;
    ResultStore store(&view);
    MacFileSys fs;
    fs.SetResultStore(&store);
    fs.Init();
    fs.SetSource(false);
    if (!fs.OpenVolume()) {
        std::fprintf(stderr, "no HFS Plus volume at sector %s\n", argv[2]);
        return 1;
    }
    fs.BuildResultTrees();
    app.m_pMacFileSys = &fs;

    quint64 bytes = 0;
    quint32 files = 0;
    for (const tagNTDIR* e = app.m_pEntryList; e; e = e->pNext) {
        if (!(e->bAttributes & 0x10)) {
            bytes += e->llSize;
            ++files;
        }
    }
    QSavingFilesThread thread;
    QElapsedTimer timer;
    timer.start();
    thread.StartThread(QString::fromLocal8Bit(argv[4]), 1, app.m_pEntryList, files);
    thread.wait();
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("save: %u of %u files, %.1f MiB in %.3f s\n", thread.SavedFiles(), files, bytes / 1048576.0,
                seconds);
    app.m_pMacFileSys = nullptr;
    store.ClearResultLists();
    fs.FreeScanData();
    app.m_pCurrentDrive = nullptr;
    return thread.SavedFiles() == files ? 0 : 1;
}
