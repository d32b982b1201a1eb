#pragma once
#include "support/hfs/HfsCatalogImage.h"
#include "support/hfs/HfsToolImages.h"

#include "common/Drive.h"
#include "recovery/engine/fs/hfs/MacFileSys.h"

#include <QByteArray>
#include <QString>

#include <memory>

// A drive record for an HFS volume inside an image file, made current for the
// scanner, and the scanner opened on it.
struct HfsTestVolume {
    HfsTestVolume(const QString& path, quint64 start, quint64 sectors, quint32 sectSize, bool hfs);
    ~HfsTestVolume();

    // The scanner takes a deep scan's request over the same volume.
    void TakeDeepRequest();

    // The data fork of a catalog file record found by name, read through its
    // extents (overflow ones included); empty when the file is not found.
    QByteArray ReadFile(const QString& name, int* extentCount = nullptr);

    std::unique_ptr<Drive> drive;
    MacFileSys fs;
};

// Writes the catalog's nodes to an image and sets the scanner's catalog geometry to it.
void AttachCatalog(const HfsCatalogImage& catalog, const QString& path, MacFileSys* fs);
