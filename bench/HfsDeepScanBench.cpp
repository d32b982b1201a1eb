// Deep scan of an HFS Plus volume: the free-block search and the sector pass
// with carving, timed, with the carved files that are intact.
// Usage: salvora_hfs_deep_bench IMAGE START_SECTOR SECTOR_COUNT HEADERFILE MANIFEST
// MANIFEST holds one placed sample per line: byte offset in the image and length.
#include "BenchSupport.h"
#include "recovery/engine/fs/carving/CarvingPass.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/hfs/MacFileSys.h"
#include "recovery/engine/fs/hfs/MacFileSysDeepScan.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>

#include <cstdio>

namespace {

bool Run(const char* label, const SelectedFileTypesPtr& types, const QSet<QPair<quint64, quint64>>& placed)
{
    GlobalApp& app = App();
    std::atomic_store(&app.m_SelectedFileTypes, types);
    MacFileSys fs;
    fs.Reset();
    fs.Initialize(App().CurrentScanRequest());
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
        intact += placed.contains({n->llSector * 512, n->found.length}) ? 1 : 0;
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
    SampleManifest manifest;
    if (!ReadManifest(QString::fromLocal8Bit(argv[5]), &manifest))
        return 1;
    const CurrentImageDrive drive(QString::fromLocal8Bit(argv[1]), QByteArray(argv[2]).toULongLong(),
                                  QByteArray(argv[3]).toULongLong());
    GlobalApp& app = App();
    app.bDeepScan = 1;
    const SelectedFileTypesPtr all = FileTypesFrom(QString::fromLocal8Bit(argv[4]));
    const bool ok = Run("JPEG, PNG, GIF, BMP", StillImageTypes(all), manifest.placed) &&
                    Run("every built-in type", all, manifest.placed);
    return ok ? 0 : 1;
}
