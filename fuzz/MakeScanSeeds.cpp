// Saves what the program writes of small fixture images, a folder per fuzz
// target: scan files of scans, image files with their trailer, and the
// lost-volume scan files of searches.
//   salvora_scan_seeds FIXTURE_DIR SEED_DIR
#include "ImageScan.h"
#include "LostVolumeFuzzInput.h"

#include "common/Drive.h"
#include "recovery/engine/fs/ImageTrailer.h"
#include "recovery/engine/lostvolume/LostVolumeScanFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

namespace {

constexpr qint64 kMostImageBytes = 2 << 20;

bool Made(const QString& path, const QString& from)
{
    if (QFileInfo(path).size() > 0)
        return true;
    std::fprintf(stderr, "nothing made from %s\n", qPrintable(from));
    return false;
}

int SaveScanFiles(const QDir& fixtures, const QDir& out)
{
    const struct {
        const char* image;
        ScanFamily family;
        bool deep;
    } scans[] = {
        {"fat12.img", ScanFamily::Fat, false},   {"fat16.img", ScanFamily::Fat, true},
        {"exfat-4k.img", ScanFamily::ExFat, false}, {"nomap-ntfs.img", ScanFamily::Ntfs, false},
        {"hfs.img", ScanFamily::HfsClassic, false},
    };
    int failed = 0;
    for (const auto& s : scans) {
        const QString image = fixtures.filePath(QString::fromLatin1(s.image));
        ImageScanRequest r;
        r.family = s.family;
        r.path = image;
        r.sectors = quint64(QFileInfo(image).size()) / 512;
        r.deep = s.deep;
        r.saveScanTo = out.filePath(QFileInfo(image).completeBaseName() + (s.deep ? "-deep.scan" : ".scan"));
        QFile::remove(r.saveScanTo);
        ScanImage(r);
        failed += Made(r.saveScanTo, image) ? 0 : 1;
    }
    return failed;
}

// Image files as the imaging thread writes them: the source's bytes (the
// start of the larger disks, their partition maps), then the trailer.
int SaveImages(const QDir& fixtures, const QDir& out)
{
    const struct {
        const char* image;
        quint32 parent;       // 0: a whole disk
        quint8 fileSystem;
    } images[] = {{"mbr.img", 0, 0}, {"gpt.img", 0, 0}, {"fat12.img", 1, 2}};
    int failed = 0;
    for (const auto& i : images) {
        const QString from = fixtures.filePath(QString::fromLatin1(i.image));
        QFile in(from);
        const QByteArray bytes = in.open(QIODevice::ReadOnly) ? in.read(kMostImageBytes) : QByteArray();
        StoredDrive source;
        std::memset(&source, 0, sizeof source);
        source.dwKind = 1;
        source.dwParentId = i.parent;
        source.bFileSystem = i.fileSystem;
        source.dwSectorSize = 512;
        SetUtf16Field(source.DisplayName, sizeof source.DisplayName, QFileInfo(from).completeBaseName());
        const ImageTrailer trailer =
            BuildImageTrailer(source, quint64(bytes.size()) / 512, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
        const QString path = out.filePath(QFileInfo(from).completeBaseName() + QStringLiteral(".dmg"));
        QFile file(path);
        if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
            || file.write(reinterpret_cast<const char*>(&trailer), sizeof trailer) != qint64(sizeof trailer))
            file.remove();
        file.close();
        failed += Made(path, from) ? 0 : 1;
    }
    return failed;
}

int SaveLostVolumeScans(const QDir& fixtures, const QDir& out)
{
    int failed = 0;
    for (const char* name : {"lostvolume-mbr.img", "lostvolume-rebuild.img"}) {
        const QString image = fixtures.filePath(QString::fromLatin1(name));
        const Drive* disk = SearchLostVolumes(image, quint64(QFileInfo(image).size()) / 512);
        const QString path = out.filePath(QFileInfo(image).completeBaseName() + QStringLiteral(".lvscan"));
        QFile::remove(path);
        WriteLostVolumeScanFile(path, *disk, QStringLiteral("2026-1-2 Fri 03:04:05"));
        FreeDriveListAndLostData();
        failed += Made(path, image) ? 0 : 1;
    }
    return failed;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: salvora_scan_seeds FIXTURE_DIR SEED_DIR\n");
        return 2;
    }
    const QDir fixtures(QString::fromLocal8Bit(argv[1]));
    const QDir seeds(QString::fromLocal8Bit(argv[2]));
    const QDir scans(seeds.filePath(QStringLiteral("scanfile")));
    const QDir images(seeds.filePath(QStringLiteral("image_trailer")));
    const QDir lost(seeds.filePath(QStringLiteral("lostvolume_scanfile")));
    for (const QDir& d : {scans, images, lost})
        if (!QDir().mkpath(d.path()))
            return 1;
    const int failed = SaveScanFiles(fixtures, scans) + SaveImages(fixtures, images) + SaveLostVolumeScans(fixtures, lost);
    return failed ? 1 : 0;
}
