#pragma once
#include <QByteArray>
#include <QString>

// Unpacks a ZIP archive held in memory into the existing folder `dest`: stored
// and deflated files, folders, and links that stay inside the unpacked tree.
// Refuses the whole archive (false, with the reason) on any damage, on
// encryption or ZIP64, and on any name that could reach outside `dest`; what
// was written before the refusal is left for the caller to remove.
bool UnpackZip(const QByteArray& zip, const QString& dest, QString* error);
