// Disk images without a window: the image check and the imaging thread.
#pragma once
#include "common/Drive.h"
#include "recovery/engine/fs/ImageTrailer.h"

#include <QList>
#include <QString>

// Testing a file as an image the program wrote, and turning it into the drive
// records a scan or a lost-volume search works on.

// The longest image path: the records' name fields hold 128 UTF-16 units.
inline constexpr int kMaxImagePathUnits = 128;

// Whether a path names an image: its file name holds ".dmg", letter case counting.
bool IsImageName(const QString& path);
// The path an image chosen as `path` is written to: ".dmg" added to any other name.
QString ImagePathFor(const QString& path);

enum class ImageCheck {
    Valid,
    EmptyPath,          // nothing to open: a failure, never a success
    PathTooLong,        // over kMaxImagePathUnits: no record could hold it
    Undefined,          // does not open, or is not an image name
    NotCreatedByUs,     // no trailer, or a trailer without the program's signature
    Damaged,            // a signed trailer that counts more sectors than the file holds
};

// Opens the file read-only and reads its trailer (integers in host order).
// trailer is filled only for Valid.
ImageCheck CheckImage(const QString& path, ImageTrailer* trailer);

// Whole-disk image kinds whose partition map gives volume records.
bool IsDiskImageKind(quint32 kind);

// The record that stands for the image file as a whole; not yet on the list.
// withFileSystemTag: a one-volume image also gets its tag from the trailer.
Drive* MakeImageRecord(const QString& path, const ImageTrailer& trailer, bool withFileSystemTag);

// Set while the image volumes window lists records of the drive list: a
// device reload would free them under it.
extern quint8 bImageCreatedShown;

// What a drive-list replacement may free: false while a worker (scan, imaging,
// saving) may still use the records.
bool DriveListReplaceable();

// Frees the drive list and makes the image record its only record (number 1).
// With volumes, a whole-disk image of kind 5 or 8 gets its volume records
// after it. The current record is cleared. Returns the image record, or null
// when the list is in use. Caller has checked the image.
Drive* ReplaceDriveListWithImage(const QString& path, const ImageTrailer& trailer, bool withVolumes);

// Appends the image record after the last record (keeping the list and the
// numbering); kinds 5, 8 and 9 get their volume records. Returns the record.
Drive* AppendImageToDriveList(const QString& path, const ImageTrailer& trailer);

// Reads the image's partition map with the drive list's own walk and appends
// one record per volume after the last record. Returns how many.
int AppendImageVolumes(const Drive& image);

// What the image list shows of one volume, from the same walk.
struct ImageVolumeRow {
    QString name;
    quint64 start = 0;
    qint64 bytes = 0;
    QString fileSystem;
};
// The volumes of a whole-disk image, without touching the drive list's records.
QList<ImageVolumeRow> ListImageVolumes(const QString& path, const ImageTrailer& trailer);

// The volume record of the image at path whose start sector is start; null when none.
Drive* FindImageVolume(const QString& path, quint64 start);

// Whether the image file of a disk-image or volume-image record still opens;
// true for any other record (nothing to test).
bool ImageRecordFileOpens(const Drive& record);

// The image's path as its record holds it (device-name field).
QString ImagePathOf(const Drive& record);

// "1.39 GB": bytes in GB, MB or KB with `digits` significant digits, cut (not
// rounded) two places after the point. Sizes past the exponent form of the
// digits are written with the next larger unit's precision kept.
QString ImageSizeText(qint64 bytes, int digits);
