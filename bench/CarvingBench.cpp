// The carving pass over an image file, timed, with the files it found intact.
// Usage: salvora_carving_bench IMAGE HEADERFILE MANIFEST
// MANIFEST holds one placed sample per line: byte offset and length.

#include "recovery/fs/carving/CarvingPass.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTextStream>

#include <cstdio>
#include <set>

namespace {

void Run(const char* label, const QString& image, const SelectedFileTypesPtr& types,
         const QSet<QPair<quint64, quint64>>& placed, const QHash<quint64, quint64>& lengthAt)
{
    QElapsedTimer timer;
    timer.start();
    const QList<CarvedFind> finds = CarveImage(image, types);
    const double seconds = timer.nsecsElapsed() / 1e9;
    int intact = 0;
    for (const CarvedFind& f : finds) {
        const bool whole = placed.contains({f.sector * 512, f.length});
        intact += whole ? 1 : 0;
        if (!whole && lengthAt.contains(f.sector * 512))
            std::fprintf(stderr, "%s: sample at %llu of %llu bytes carved with %llu\n", label,
                         static_cast<unsigned long long>(f.sector * 512),
                         static_cast<unsigned long long>(lengthAt[f.sector * 512]),
                         static_cast<unsigned long long>(f.length));
    }
    const double mib = QFileInfo(image).size() / 1048576.0;
    std::printf("salvora (%s): %.0f MiB/s, %lld files found, %d intact, in %.3f s\n", label, mib / seconds,
                static_cast<long long>(finds.size()), intact, seconds);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s IMAGE HEADERFILE MANIFEST\n", argv[0]);
        return 2;
    }
    const QString image = QString::fromLocal8Bit(argv[1]);
    QSet<QPair<quint64, quint64>> placed;
    QHash<quint64, quint64> lengthAt;
    QFile manifest(QString::fromLocal8Bit(argv[3]));
    if (!manifest.open(QIODevice::ReadOnly | QIODevice::Text))
        return 1;
    QTextStream in(&manifest);
    while (!in.atEnd()) {
        const QStringList f = in.readLine().split(QLatin1Char(' '));
        if (f.size() >= 2) {
            placed.insert({f[0].toULongLong(), f[1].toULongLong()});
            lengthAt.insert(f[0].toULongLong(), f[1].toULongLong());
        }
    }
    const SelectedFileTypesPtr all = FileTypesFrom(QString::fromLocal8Bit(argv[2]));
    // The still-image types alone, as the open tool is told to search.
    auto images = std::make_shared<SelectedFileTypes>();
    for (const StoredFileType& r : all->records) {
        if (r.bTypeId == 14 || r.bTypeId == 17 || r.bTypeId == 18 || r.bTypeId == 19)
            images->records.push_back(r);
    }
    Run("JPEG, PNG, GIF, BMP", image, images, placed, lengthAt);
    Run("every built-in type", image, all, placed, lengthAt);
    return 0;
}
