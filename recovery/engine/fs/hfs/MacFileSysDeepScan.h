#pragma once
#include "recovery/engine/fs/carving/CarveResult.h"

#include <QString>
#include <QtGlobal>

// Records of the deep scan's sector pass that live in memory only.

// A file recognised by its signature in free space.
struct MacCarvedFile {
    QString typeName;          // at most 15 units
    CarveResult found;
    quint64 llSector = 0;      // absolute sector of the source
    MacCarvedFile* pNext = nullptr;
};

// One folder of the "Raw Data" tree.
struct RawTypeFolder {
    QString name;
    quint64 llRawDataId = 0;
    quint32 dwFolderId = 0;
    quint16 wFileCount = 0;
    RawTypeFolder* pNext = nullptr;
};
