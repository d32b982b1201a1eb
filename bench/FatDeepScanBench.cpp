// Deep scan of a FAT volume image: cluster map, existing tree, the walk over
// every data cluster with the signature carving, lost folders and broken
// entries. Prints the seconds taken and how many carved files are byte for
// byte one of the samples.
// Usage: salvora_fat_deep_bench IMAGE HEADERFILE SAMPLE_DIR
#include "BenchSupport.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/carving/CarvingPass.h"
#include "recovery/engine/fs/fat/CDosPartition.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cstdio>
#include <cstdlib>

namespace {

QByteArray Digest(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QByteArray CarvedBytes(CDosPartition& fs, const tagNTDIR& e)
{
    quint32 bytes = 0;
    quint64 first = 0;
    fs.CarvedFileLocation().Unit(e.llLocation, &first);
    quint32* list = fs.GetClusterList(quint32(first), &bytes, quint64(e.llSize), true);
    QByteArray data;
    QByteArray cluster(qsizetype(fs.ClusterBytes()), '\0');
    for (quint32 i = 0; i < bytes / 4 && quint64(data.size()) < e.llSize; ++i) {
        if (!fs.ReadCluster(list[i], 0, cluster.data(), fs.m_nSectorsPerCluster, 0))
            break;
        data += cluster.left(qsizetype(qMin<quint64>(quint64(cluster.size()), e.llSize - quint64(data.size()))));
    }
    std::free(list);
    return data;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s IMAGE HEADERFILE SAMPLE_DIR\n", argv[0]);
        return 2;
    }
    const QString image = QString::fromLocal8Bit(argv[1]);
    QSet<QByteArray> samples;
    for (const QFileInfo& f : QDir(QString::fromLocal8Bit(argv[3])).entryInfoList(QDir::Files)) {
        QFile in(f.filePath());
        if (in.open(QIODevice::ReadOnly))
            samples.insert(Digest(in.readAll()));
    }
    const quint64 sectors = ImageSectors(image);
    const CurrentImageDrive drive(image, 0, sectors, 2);
    GlobalApp& app = App();
    app.bDeepScan = 1;
    app.bAllCategories = 1;
    std::atomic_store(&app.m_SelectedFileTypes, FileTypesFrom(QString::fromLocal8Bit(argv[2])));

    ResultStore store;
    CDosPartition fs;
    fs.SetResultStore(&store);
    QElapsedTimer timer;
    timer.start();
    fs.Initialize(App().ScanRequestFor(0, sectors, image, false));
    fs.DeepScan();
    const double seconds = timer.nsecsElapsed() / 1e9;

    int carved = 0;
    int intact = 0;
    const tagNTDIR* root = app.m_pEntryList;
    for (const tagNTDIR* e = root ? root->pNext : nullptr; e; e = e->pNext) {
        if (IsFolder(*e) || !(e->bFlags & 0x04))
            continue;
        ++carved;
        intact += samples.contains(Digest(CarvedBytes(fs, *e))) ? 1 : 0;
    }
    const double mib = QFileInfo(image).size() / 1048576.0;
    std::printf("salvora deep scan: %.0f MiB/s, %u entries, %d carved, %d intact, in %.3f s\n", mib / seconds,
                app.dwScanCountC.load(), carved, intact, seconds);
    store.ClearResultLists();
    fs.Cleanup();
    return 0;
}
