// Deep scan of an NTFS image (all phases, carving with the built-in file
// types) into a result store. Prints the records placed, the carved files by
// extension, how many of them have the size of one of the samples (a file of
// sample sizes, one a line), and the seconds taken.
// Usage: salvora_ntfs_deep_bench IMAGE HEADERFILE [SAMPLE_SIZES]
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/ntfs/NTFileSys.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"
#include "recovery/engine/fs/carving/CarvingPass.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QMap>
#include <QSet>

#include <atomic>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s IMAGE HEADERFILE [SAMPLE_SIZES]\n", argv[0]);
        return 2;
    }
    QSet<quint64> sampleSizes;
    if (argc == 4) {
        QFile list(QString::fromLocal8Bit(argv[3]));
        if (list.open(QIODevice::ReadOnly))
            for (const QByteArray& line : list.readAll().split('\n'))
                if (!line.trimmed().isEmpty())
                    sampleSizes.insert(line.trimmed().toULongLong());
    }
    const QString image = QString::fromLocal8Bit(argv[1]);
    GlobalApp& app = App();
    std::atomic_store(&app.m_SelectedFileTypes, FileTypesFrom(QString::fromLocal8Bit(argv[2])));
    app.bDeepScan = 1;
    app.bAllCategories = 1;
    ResultStore store;
    NTFileSys fs;
    fs.SetResultStore(&store);
    const quint64 sectors = quint64(QFileInfo(image).size()) / 512;
    QElapsedTimer timer;
    timer.start();
    fs.Reset();
    fs.Initialize(App().ScanRequestFor(0, sectors, image, true));
    fs.DeepScan();
    const double seconds = timer.nsecsElapsed() / 1e9;
    QMap<QString, int> carved;
    int records = 0;
    int sized = 0;
    for (const tagNTDIR* e = app.m_pEntryList; e; e = e->pNext) {
        if (IsFolder(*e))
            continue;
        if (e->bFlags & 0x04) {
            const QString name = QString::fromUtf16(e->pName);
            carved[name.section(QLatin1Char('.'), -1).toUpper()] += 1;
            sized += sampleSizes.contains(e->llSize);
        } else {
            ++records;
        }
    }
    std::printf("deep scan: %llu MiB in %.3f s (%.1f MiB/s), %d files from records\n",
                (unsigned long long)(sectors / 2048), seconds, sectors / 2048.0 / seconds, records);
    for (auto it = carved.cbegin(); it != carved.cend(); ++it)
        std::printf("carved %s: %d\n", qPrintable(it.key()), it.value());
    std::printf("carved with a sample's size: %d\n", sized);
    store.ClearResultLists();
    fs.FreeScanData();
    return 0;
}
