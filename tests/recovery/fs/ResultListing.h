#pragma once
#include <QMap>
#include <QString>

// The result list as paths from the root: "d" for a folder, "r <size>" for a
// file. A parent that no folder entry carries shows as "?<id>" in the path.
QMap<QString, QString> ResultListing();

// The same from The Sleuth Kit's fls -r -p -l, without the metadata files.
QMap<QString, QString> FlsListing(const QString& image, quint64 offsetSectors);
