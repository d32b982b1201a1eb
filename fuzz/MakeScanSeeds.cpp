// Scans small fixture images and saves each scan as a scan file: the seeds
// of the scan-file fuzz target.
//   salvora_scan_seeds FIXTURE_DIR OUT_DIR
#include "ImageScan.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: salvora_scan_seeds FIXTURE_DIR OUT_DIR\n");
        return 2;
    }
    const QDir fixtures(QString::fromLocal8Bit(argv[1]));
    const QDir out(QString::fromLocal8Bit(argv[2]));
    if (!QDir().mkpath(out.path()))
        return 1;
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
        ScanRequest r;
        r.family = s.family;
        r.path = image;
        r.sectors = quint64(QFileInfo(image).size()) / 512;
        r.deep = s.deep;
        r.saveScanTo = out.filePath(QFileInfo(image).completeBaseName() + (s.deep ? "-deep.scan" : ".scan"));
        QFile::remove(r.saveScanTo);
        ScanImage(r);
        if (QFileInfo(r.saveScanTo).size() == 0) {
            std::fprintf(stderr, "no scan file made from %s\n", qPrintable(image));
            ++failed;
        }
    }
    return failed ? 1 : 0;
}
