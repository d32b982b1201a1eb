#pragma once
#include <QString>
#include <QtGlobal>

#include <functional>
#include <vector>

// Records of the deep scan's sector pass that live in memory only.

// A file recognised by its signature in free space.
struct MacCarvedFile {
    QString typeName;          // at most 15 units
    QString fullName;          // empty: the tree names it by sector and type
    quint64 llSector = 0;      // absolute sector of the source
    quint64 llLength = 0;
    // What the validator left in the entry: the words at bytes 68, 76, 48, 52, 56, 60.
    quint32 dwCreateDate = 0;
    quint32 dwCreateTime = 0;
    quint32 dwImage1Offset = 0;
    quint32 dwImage1Length = 0;
    quint32 dwImage2Offset = 0;
    quint32 dwImage2Length = 0;
    quint8 bViewFlag = 0;      // bit 0x10 of the entry's second flag byte
    quint8 bCameraModel = 0;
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
