#pragma once
#include "recovery/fs/carving/CarveResult.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <vector>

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

// Reads `sectors` sectors from `first` into out (zero-filled first). A read
// that fails is retried in smaller pieces down to single sectors, so that only
// the sectors that cannot be read are lost; readable[k] says whether sector
// first + k holds data. read(first, count, out) returns the bytes it read.
using SectorReadFn = std::function<quint64(quint64 first, quint32 count, quint8* out)>;
void ReadSectorsSkippingBad(const SectorReadFn& read, quint32 sectorSize, quint64 first,
                            quint32 sectors, quint8* out, std::vector<bool>* readable);
