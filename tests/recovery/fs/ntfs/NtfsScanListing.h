#pragma once
#include <QMap>
#include <QString>

struct tagNTDIR;

// The result list and fls's listing of an NTFS volume in one form, path ->
// "d" or "r <size>", then " *" for a deleted entry.
QString EntryName(const tagNTDIR* e);
QMap<QString, QString> ScanListing();
QMap<QString, QString> FlsTree(const QString& image);
