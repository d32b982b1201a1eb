#pragma once
#include "../ResultListing.h"
#include "common/Drive.h"

#include <QMap>
#include <QString>

struct tagNTDIR;

// The result list and fls's listing of an NTFS volume in one form, path ->
// "d" or "r <size>", then " *" for a deleted entry.
QMap<QString, QString> ScanListing();
QMap<QString, QString> FlsTree(const QString& image);

// The drive record of an image file holding one NTFS volume, with no geometry
// of its own.
Drive NtfsImageDrive(const QString& image);
