#pragma once
#include "common/Drive.h"
#include "recovery/engine/fs/fat/CDosPartition.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>

// A FAT image made current as the scan source: its drive record and the range
// the scan thread would hand the scanner.
struct FatTestVolume {
    explicit FatTestVolume(const QString& image);
    ~FatTestVolume();
    void Initialize(CDosPartition* fs) const;

    QString path;
    quint64 sectors = 0;
    std::unique_ptr<Drive> drive;
};

// One listed entry: "d" or "r <size>", with " *" when deleted, and where its
// data starts (a carved file's byte from the source start, else its cluster).
struct FatListed {
    QString kind;
    quint32 inode = 0;        // fls only
    qint64 location = 0;      // ours only
    quint64 size = 0;
    bool deleted = false;
    bool carved = false;      // ours only
};

// Paths are compared in lower case: short names are listed as stored, without
// the lower-case flags that fls applies, and a deleted short name starts with
// "x" here and "_" in fls.
QMap<QString, FatListed> FatResultListing();
QMap<QString, FatListed> FatFlsListing(const QString& image);

// The expected listing: fls without files of size 0 (their entries carry no
// first cluster, so the scan does not list them).
QMap<QString, QString> Kinds(const QMap<QString, FatListed>& listing, bool dropEmptyFiles);

// Every live file of size > 0 as icat reads it, by lower-case path.
QMap<QString, QByteArray> LiveFilesByIcat(const QString& image);

// Bytes of an entry read the way the savers read it: the FAT chain for a
// live file, the contiguous run for a deleted one.
QByteArray ReadEntryBytes(CDosPartition& fs, const FatListed& entry);
