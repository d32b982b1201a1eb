#pragma once
#include <QMap>
#include <QString>

struct tagNTDIR;

// The result list as paths from the root: "d" for a folder, "r <size>" for a
// file. A parent that no folder entry carries shows as "?<id>" in the path.
QMap<QString, QString> ResultListing();

// The folder entry of an id, or null.
const tagNTDIR* FolderEntry(quint32 id);

// An entry's name as the result list holds it.
QString EntryName(const tagNTDIR* e);

// An entry's path from the root of the result list; a parent that no folder
// entry carries shows as "?<id>/" at its start.
QString ResultPath(const tagNTDIR* e);

// "d" for a folder, "r <size>" for a file, with " *" after a deleted one.
QString KindText(bool folder, quint64 size, bool deleted);

// The same from The Sleuth Kit's fls -r -p -l, without the metadata files.
QMap<QString, QString> FlsListing(const QString& image, quint64 offsetSectors);
