#pragma once
#include <QString>
#include <QtGlobal>

// What a volume is taken for by the repair pass, read from its own sectors:
// the HFS Plus header it would use (the primary, else the alternate 1,024 bytes
// before the volume's end) and the name the volume carries.
struct HfsVolumeIdentity {
    bool header = false;       // an HFS Plus or HFSX header was found
    bool alternate = false;    // the primary is lost: the alternate holds the volume
    bool hfsx = false;
    quint32 attributes = 0;    // the header's attributes, host order
    // The root folder's name by the header's catalog (its first leaf record),
    // else by the root folder's thread record found in the catalog's nodes;
    // an HFS volume's own name field. Empty when none is left.
    QString name;
};

// `offset` and `size` in bytes, on the device or image `path`. Never writes;
// every offset read from the volume is checked against it.
HfsVolumeIdentity ReadHfsVolumeIdentity(const QString& path, qint64 offset, qint64 size);

// The journaled bit of an HFS Plus header's attributes.
bool HeaderSaysJournaled(quint32 attributes);
