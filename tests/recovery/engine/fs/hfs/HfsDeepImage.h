#pragma once
#include "TestSupport.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <string>

// An HFS Plus volume made by xorriso (fixture hfs-deep.iso) whose last file,
// "zfiller.bin", is deleted as HFS Plus deletes (its catalog record taken out
// of the leaf node, its blocks freed in the bitmap); the old leaf node, a JPEG
// and, ending with the last free sector, a PNG lie in the freed blocks, and on
// request the remnants of an NTFS and a FAT volume too.
struct DeletedHfsImage {
    // Writes the image into dir; the path, or empty after a test failure.
    QString Make(const TempDir& dir, bool remnants);

    quint64 start = 0;                    // the volume's first sector in the image
    quint64 sectors = 0;
    QMap<QString, QString> original;      // fls of the volume before the deletion
    QByteArray jpeg, png;
    quint64 jpegSector = 0, pngSector = 0;
    QMap<QString, QString> ntfsListing;   // fls of the NTFS remnant's folders
    quint64 alphaCluster = 0;             // first cluster of the FAT remnant's top folder

private:
    void PasteRemnants(QByteArray* img, qint64 at);
};

// One "path: kind" line per entry, so that a difference reads as text.
std::string Text(const QMap<QString, QString>& listing);
