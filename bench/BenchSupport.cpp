#include "BenchSupport.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/FileSysScanner.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"
#include "recovery/engine/save/QSavingFilesThread.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

QTreeWidgetItem* CountingView::MakeTreeItem(QTreeWidgetItem*, const TreeItemDesc&)
{
    return reinterpret_cast<QTreeWidgetItem*>(++m_next * 16);
}

quint64 ImageSectors(const QString& image)
{
    return quint64(QFileInfo(image).size()) / 512;
}

bool ImageArgument(int argc, char** argv, QString* image)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s IMAGE\n", argv[0]);
        return false;
    }
    *image = QString::fromLocal8Bit(argv[1]);
    return true;
}

int TimedQuickScan(int argc, char** argv, FileSysScanner& fs, quint8 fileSystem, ScanResultsLink* link)
{
    QString image;
    if (!ImageArgument(argc, argv, &image))
        return 2;
    const quint64 sectors = ImageSectors(image);
    const CurrentImageDrive drive(image, 0, sectors, fileSystem);
    GlobalApp& app = App();
    app.bQuickScan = 1;
    app.bAllCategories = 1;

    CountingView view;
    ResultStore store(&view);
    fs.SetResultStore(&store);
    fs.SetResultsLink(link);
    QElapsedTimer timer;
    timer.start();
    fs.Initialize(App().ScanRequestFor(0, sectors, image, false));
    fs.StartScan();
    PrintQuickScan(timer.nsecsElapsed() / 1e9);
    store.ClearResultLists();
    fs.FreeScanData();
    fs.SetResultStore(nullptr);   // the store ends here; the scanner may outlive it
    return 0;
}

CurrentImageDrive::CurrentImageDrive(const QString& image, quint64 startSector, quint64 sectorCount,
                                     quint8 fileSystem)
    : m_drive(std::make_unique<Drive>())
{
    m_drive->llStartSector = startSector;
    m_drive->llSectorCount = sectorCount;
    m_drive->dwSectorSize = 512;
    m_drive->dwParentId = 1;
    m_drive->bFileSystem = fileSystem;
    m_drive->dwDevicePathBytes = SetUtf16Field(m_drive->DevicePath, sizeof m_drive->DevicePath, image);
    App().m_pCurrentDrive = m_drive.get();
}

CurrentImageDrive::~CurrentImageDrive()
{
    App().m_pCurrentDrive = nullptr;
}

void PrintQuickScan(double seconds)
{
    const GlobalApp& app = App();
    std::printf("quick scan: %u files, %u folders in %.3f s\n", app.dwFileCount.load(), app.dwScanCountB.load(),
                seconds);
}

bool ReadManifest(const QString& path, SampleManifest* manifest)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList f = in.readLine().split(QLatin1Char(' '));
        if (f.size() >= 2) {
            manifest->placed.insert({f[0].toULongLong(), f[1].toULongLong()});
            manifest->lengthAt.insert(f[0].toULongLong(), f[1].toULongLong());
        }
    }
    return true;
}

SelectedFileTypesPtr StillImageTypes(const SelectedFileTypesPtr& all)
{
    auto images = std::make_shared<SelectedFileTypes>();
    for (const StoredFileType& r : all->records) {
        if (r.bTypeId == 14 || r.bTypeId == 17 || r.bTypeId == 18 || r.bTypeId == 19)
            images->records.push_back(r);
    }
    return images;
}

SaveRun TimedSave(QSavingFilesThread& thread, const QString& destination, quint8 skippedFlags)
{
    GlobalApp& app = App();
    SaveRun run;
    for (const tagNTDIR* e = app.m_pEntryList; e; e = e->pNext) {
        if (!(e->bAttributes & 0x10) && !(e->bFlags & skippedFlags)) {
            run.bytes += e->llSize;
            ++run.files;
        }
    }
    QElapsedTimer timer;
    timer.start();
    thread.StartThread(destination, 1, app.m_pEntryList, run.files);
    thread.wait();
    run.seconds = timer.nsecsElapsed() / 1e9;
    return run;
}
