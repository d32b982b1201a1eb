// The carving pass over an image file, timed, with the files it found intact.
// Usage: salvora_carving_bench IMAGE HEADERFILE MANIFEST
// MANIFEST holds one placed sample per line: byte offset and length.
#include "BenchSupport.h"
#include "recovery/engine/fs/carving/CarvingPass.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>
#include <set>

namespace {

void Run(const char* label, const QString& image, const SelectedFileTypesPtr& types, const SampleManifest& manifest)
{
    QElapsedTimer timer;
    timer.start();
    const QList<CarvedFind> finds = CarveImage(image, types);
    const double seconds = timer.nsecsElapsed() / 1e9;
    int intact = 0;
    for (const CarvedFind& f : finds) {
        const bool whole = manifest.placed.contains({f.sector * 512, f.length});
        intact += whole ? 1 : 0;
        if (!whole && manifest.lengthAt.contains(f.sector * 512))
            std::fprintf(stderr, "%s: sample at %llu of %llu bytes carved with %llu\n", label,
                         static_cast<unsigned long long>(f.sector * 512),
                         static_cast<unsigned long long>(manifest.lengthAt[f.sector * 512]),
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
    SampleManifest manifest;
    if (!ReadManifest(QString::fromLocal8Bit(argv[3]), &manifest))
        return 1;
    const SelectedFileTypesPtr all = FileTypesFrom(QString::fromLocal8Bit(argv[2]));
    Run("JPEG, PNG, GIF, BMP", image, StillImageTypes(all), manifest);
    Run("every built-in type", image, all, manifest);
    return 0;
}
