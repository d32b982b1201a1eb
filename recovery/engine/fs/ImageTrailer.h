#pragma once
#include "common/Drive.h"

#include <QDateTime>
#include <QString>

// One reader and writer of the image trailer, below the scanners: the scans of
// an image, the lost-volume search and the image windows all use it.

// The 516-byte record at the end of every image file the program writes: what
// the image was copied from and how many 512-byte sectors it holds. Integers
// and UTF-16 units are in the writer's byte order; bByteOrder says which.
#pragma pack(push, 1)
struct ImageTrailer {
    quint64 qwSectorCount;              // 512-byte units from the start of the file
    quint32 dwImageKind;
    unsigned char Name[128];            // display name, 64 UTF-16 units, zero-padded
    char Signature[306];
    quint8 bFileSystem;
    quint32 dwSectorSize;
    unsigned char CreationDate[64];     // 32 UTF-16 units, zero-padded
    quint8 bByteOrder;                  // 1 little-endian writer, 0 big-endian
};
#pragma pack(pop)

static_assert(sizeof(ImageTrailer) == 516, "ImageTrailer size");
static_assert(offsetof(ImageTrailer, Signature) == 140, "Signature");
static_assert(offsetof(ImageTrailer, bFileSystem) == 446, "bFileSystem");
static_assert(offsetof(ImageTrailer, dwSectorSize) == 447, "dwSectorSize");
static_assert(offsetof(ImageTrailer, CreationDate) == 451, "CreationDate");
static_assert(offsetof(ImageTrailer, bByteOrder) == 515, "bByteOrder");

inline constexpr char kImageSignature[] = "MEDIAIMAGEUSINGCORVANEBRAMKINMACDATARECVRY";

enum ImageKind : quint32 {
    kImageOther = 0,
    kImageInternalDisk = 5,
    kImageOpticalDisc = 6,
    kImageVolume = 7,
    kImageExternalDisk = 8,
    kImageSpecialDisk = 9,
    kImageSpecialVolume = 16,
};

// The kind of image a source record gives.
quint32 ImageKindOf(const StoredDrive& source);

// "2017/3/9 Thu 14:07:31": the weekday in the system locale's short form.
QString ImageDateText(const QDateTime& when);

// The trailer of an image of `source` holding `sectors` sectors of the source's
// job unit (2048-byte sectors for an optical disc, else 512-byte ones).
ImageTrailer BuildImageTrailer(const StoredDrive& source, quint64 sectors, const QDateTime& when);

// The trailer at the end of an image file, its integers in this host's order.
// False when the file cannot be read or is shorter than a trailer; the
// signature is not checked here (HasImageSignature does).
bool ReadImageTrailer(const QString& imagePath, ImageTrailer* trailer);

bool HasImageSignature(const ImageTrailer& trailer);

// Whether the sectors the trailer counts (in its kind's unit) lie in an image
// file of fileBytes bytes, before the trailer.
bool TrailerFitsFile(const ImageTrailer& trailer, qint64 fileBytes);

// The sector count of an image file this program wrote, for a scan of it.
// False when the file cannot be read, is shorter than a trailer, carries no
// signature, or its trailer counts more sectors than the file holds.
bool ReadImageSectorCount(const QString& imagePath, quint64* sectors);
