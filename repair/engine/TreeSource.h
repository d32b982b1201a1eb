#pragma once
#include "repair/engine/RebuildGlobals.h"

#include <QByteArray>
#include <QString>

// The work files a rebuild pass leaves in its work folder for the write-back.
extern const char kCatalogTreeFile[];
extern const char kExtentTreeFile[];
extern const char kTreeSourceFile[];
extern const char kAllocationFile[];   // the new allocation file: every block of every kept fork marked

// Where rebuilt trees come from: the volume a complete pass read and what it
// found there. The write-back writes the trees only over that same volume,
// unchanged since, and only the trees recorded here.
struct TreeSource {
    QString devicePath;
    quint64 startSector = 0;
    quint64 sectorCount = 0;
    quint32 sectorSize = 0;
    quint32 blockSize = 0;
    ExtentInfoList catalogExtents;
    ExtentInfoList extentsExtents;
    ExtentInfoList allocationExtents;
    quint32 fileCount = 0;
    quint32 folderCount = 0;
    quint32 nextCatalogID = 0;     // above every CNID the catalog tree holds
    quint32 freeBlocks = 0;        // the blocks the allocation file leaves free
    QByteArray headerSha256;       // the volume's primary header sector as the pass left it
    QByteArray volumeHeaderSha256; // of the header the pass used (primary, alternate or the journal's copy)
    QByteArray catalogTreeSha256;
    QByteArray extentsTreeSha256;  // empty: the pass left no extents tree
    QByteArray allocationSha256;   // empty: the pass left no allocation file
};

// Takes the checksums from the volume, the folder's tree files and the copy of
// the volume header the pass used (kVolumeHeaderCopyFile), and writes the
// record beside them; false, with why in `error`, when any of them cannot be
// read or written.
bool RecordTreeSource(const QString& workFolder, TreeSource source, QString* error = nullptr);

// False when the folder holds no complete record.
bool ReadTreeSource(const QString& workFolder, TreeSource* source);

// SHA-256 of the 512 bytes at byte 1024 of the volume; empty when unreadable.
QByteArray HeaderSectorSha256(const QString& devicePath, quint64 startSector, quint32 sectorSize);

// SHA-256 of a file; empty when it cannot be read.
QByteArray FileSha256(const QString& path);
