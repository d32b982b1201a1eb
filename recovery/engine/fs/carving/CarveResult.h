#pragma once
#include "recovery/engine/settings/SelectedFileTypeList.h"

#include <QByteArray>
#include <QString>

struct StoredNTDIR;

// What the signature dispatch found at one sector: everything a scanner keeps
// of a carved file until its "Raw Data" tree lists it.
struct CarveResult {
    const StoredFileType* record = nullptr;
    QString extension;          // up to its first NUL
    QString title;              // what the validator read for the name; empty: none
    quint64 length = 0;         // 0 only for a user-defined type its caller measures
    quint32 createDate = 0;
    quint32 createTime = 0;
    QByteArray dateDigits;      // the digits of a date read out of the file; not listed
    quint32 image1Offset = 0;
    quint32 image1Length = 0;
    quint32 image2Offset = 0;
    quint32 image2Length = 0;
    bool cameraMovie = false;
    quint8 cameraModel = 0;
    bool skipsFile = false;     // the scan may pass over the file's bytes
};

// The "Raw Data/<type>" entry of a carved file: its location (bytes from the
// source start, whichever scanner found it), length, dates, previews, camera
// bits and the found-by-signature flags. Ids and parent are the scanner's.
void FillCarvedEntry(const CarveResult& found, qint64 location, StoredNTDIR* entry);

// The carved file's name: the validator's title, else its place as the
// scanner counts it (sector or cluster); then '.' and the type (typeName: the
// type as its folder is named).
QString CarvedEntryName(const CarveResult& found, quint64 unit, const QString& typeName);
