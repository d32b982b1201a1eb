#pragma once
#include <QString>
#include <QtGlobal>

// The volume whose deep scan met HFS nodes: its source, sector size and place,
// and which scan of its scanner it was.
struct ForeignNodeSource {
    QString path;
    quint32 sectorSize = 512;
    quint64 volumeStart = 0;
    quint64 volumeSectors = 0;
    quint64 scan = 0;
};
