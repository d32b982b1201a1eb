// Deep scan of an HFS Plus volume: the free-block search and the sector pass
// with carving, timed, with the carved files that are intact.
// Usage: salvora_hfs_deep_bench IMAGE START_SECTOR SECTOR_COUNT HEADERFILE MANIFEST
// MANIFEST holds one placed sample per line: byte offset in the image and length.
#include "recovery/fs/carving/CarvingPass.h"

#include "common/Drive.h"
#include "recovery/app/GlobalApp.h"
#include "recovery/fs/hfs/MacFileSys.h"
#include "recovery/fs/hfs/MacFileSysDeepScan.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {

bool Run(const char* label, const SelectedFileTypesPtr& types, const QSet<QPair<quint64, quint64>>& placed)
{
    GlobalApp& app = App();
    std::atomic_store(&app.m_SelectedFileTypes, types);
    MacFileSys fs;
    fs.Init();
    fs.SetSource(false);
    QElapsedTimer timer;
    timer.start();
    if (!fs.OpenVolume()) {
        std::fprintf(stderr, "no HFS Plus volume\n");
        return false;
    }
    fs.FindFreeRuns();
    quint64 freeSectors = 0;
    for (const FreeSectorRun* r = fs.m_pFreeRunHead; r; r = r->pNext)
        freeSectors += r->llEndSector - r->llFirstSector;
    fs.ScanSectors();
    const double seconds = timer.nsecsElapsed() / 1e9;
    int found = 0, intact = 0;
    for (const MacCarvedFile* n = fs.m_pCarvedHead; n; n = n->pNext) {
        ++found;
        intact += placed.contains({n->llSector * 512, n->llLength}) ? 1 : 0;
    }
    const double mib = double(fs.m_llVolumeSectors) * 512 / 1048576.0;
    std::printf("salvora deep scan (%s): %.0f MiB/s, %d files found, %d intact, in %.3f s (%.0f MiB free)\n",
                label, mib / seconds, found, intact, seconds, double(freeSectors) / 2048);
    fs.FreeScanData();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s IMAGE START_SECTOR SECTOR_COUNT HEADERFILE MANIFEST\n", argv[0]);
        return 2;
    }
    const QString image = QString::fromLocal8Bit(argv[1]);
    QSet<QPair<quint64, quint64>> placed;
    QFile manifest(QString::fromLocal8Bit(argv[5]));
    if (!manifest.open(QIODevice::ReadOnly | QIODevice::Text))
        return 1;
    QTextStream in(&manifest);
    while (!in.atEnd()) {
        const QStringList f = in.readLine().split(QLatin1Char(' '));
        if (f.size() >= 2)
            placed.insert({f[0].toULongLong(), f[1].toULongLong()});
    }

    auto drive = std::make_unique<Drive>();
    drive->llStartSector = QByteArray(argv[2]).toULongLong();
    drive->llSectorCount = QByteArray(argv[3]).toULongLong();
    drive->dwSectorSize = 512;
    drive->dwParentId = 1;
    drive->dwDevicePathBytes = SetUtf16Field(drive->DevicePath, sizeof drive->DevicePath, image);
    GlobalApp& app = App();
    app.m_pCurrentDrive = drive.get();
    app.bDeepScan = 1;
    const SelectedFileTypesPtr all = FileTypesFrom(QString::fromLocal8Bit(argv[4]));
    // The still-image types alone, as the open tool is told to search.
    auto images = std::make_shared<SelectedFileTypes>();
    for (const StoredFileType& r : all->records)
        if (r.bTypeId == 14 || r.bTypeId == 17 || r.bTypeId == 18 || r.bTypeId == 19)
            images->records.push_back(r);
    const bool ok = Run("JPEG, PNG, GIF, BMP", images, placed) && Run("every built-in type", all, placed);
    app.m_pCurrentDrive = nullptr;
    return ok ? 0 : 1;
}
