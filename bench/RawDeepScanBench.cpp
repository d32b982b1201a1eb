// The deep scan of a source without a file system (every sector searched, every
// shipped type selected), timed, then every found file written out.
// Usage: salvora_raw_deep_bench IMAGE HEADERFILE LISTING OUTDIR
// LISTING gets one found file a line: start byte, length, extension.
#include "BenchSupport.h"
#include "recovery/engine/fs/carving/CarvingPass.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/hfs/MacFileSys.h"
#include "recovery/engine/fs/hfs/MacFileSysDeepScan.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <vector>

namespace {

// Copies [start, start + length) of the image into its own file.
qint64 WriteFound(QFile& image, const MacCarvedFile& n, const QString& path, std::vector<char>& buffer)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || !image.seek(qint64(n.llSector * 512)))
        return 0;
    qint64 left = qint64(n.found.length);
    while (left > 0) {
        const qint64 got = image.read(buffer.data(), std::min<qint64>(left, qint64(buffer.size())));
        if (got <= 0 || out.write(buffer.data(), got) != got)
            break;
        left -= got;
    }
    return qint64(n.found.length) - left;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s IMAGE HEADERFILE LISTING OUTDIR\n", argv[0]);
        return 2;
    }
    const QString image = QString::fromLocal8Bit(argv[1]);
    const quint64 sectors = ImageSectors(image);
    const CurrentImageDrive drive(image, 0, sectors);
    GlobalApp& app = App();
    app.bDeepScan = 1;
    std::atomic_store(&app.m_SelectedFileTypes, FileTypesFrom(QString::fromLocal8Bit(argv[2])));

    MacFileSys fs;
    fs.Reset();
    fs.Initialize(App().CurrentScanRequest());
    QElapsedTimer timer;
    timer.start();
    // What the deep scan searches when it finds no volume header: the whole source.
    auto* whole = new FreeSectorRun();
    whole->llFirstSector = 0;
    whole->llEndSector = sectors;
    AppendToList(fs.m_pFreeRunHead, fs.m_pFreeRunTail, whole);
    fs.ScanSectors();
    const double scan = timer.nsecsElapsed() / 1e9;

    QFile listing(QString::fromLocal8Bit(argv[3]));
    QFile source(image);
    if (!listing.open(QIODevice::WriteOnly) || !source.open(QIODevice::ReadOnly))
        return 1;
    const QDir out(QString::fromLocal8Bit(argv[4]));
    std::vector<char> buffer(4 << 20);
    int found = 0;
    qint64 bytes = 0;
    for (const MacCarvedFile* n = fs.m_pCarvedHead; n; n = n->pNext, ++found) {
        const QString name = QStringLiteral("s%1.%2").arg(n->llSector).arg(n->typeName);
        bytes += WriteFound(source, *n, out.filePath(name), buffer);
        listing.write(QStringLiteral("%1 %2 %3\n").arg(n->llSector * 512).arg(n->found.length).arg(n->typeName).toUtf8());
    }
    const double total = timer.nsecsElapsed() / 1e9;
    const double mib = double(sectors) * 512 / 1048576.0;
    std::printf("salvora deep scan: %.0f MiB/s, %d files found (%.0f MiB written), scan %.3f s, scan and write in %.3f s\n",
                mib / total, found, bytes / 1048576.0, scan, total);
    fs.FreeScanData();
    return 0;
}
