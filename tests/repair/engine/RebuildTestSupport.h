#pragma once
#include "../../common/PartitionTestSupport.h"
#include "support/hfs/HfsVolumeBuilder.h"
#include "TestSupport.h"
#include "common/Drive.h"
#include "repair/engine/RebuildGlobals.h"
#include "repair/engine/RepairCounts.h"
#include "repair/engine/TreeSource.h"
#include "repair/engine/TreeWriteBack.h"
#include "repair/engine/VolumeBackup.h"
#include "repair/engine/VolumeTools.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <ostream>

class RebuildThread;

bool operator==(const ExtentInfo& a, const ExtentInfo& b);
void PrintTo(const ExtentInfo& e, std::ostream* out);
void PrintTo(const QString& s, std::ostream* out);

// An HFS+ volume made by xorriso with allocation blocks of blockSize bytes,
// cut out of its image into dir/name; empty when xorriso or mmls failed.
QString MakeXorrisoVolume(const TempDir& dir, const QString& name, int blockSize);

// A folder dir/tree for xorriso: 6 folders of 60 files and 7 files whose names
// test the key order (case, digits, accents, CJK); its path.
QString MakeXorrisoTree(const TempDir& dir);

// An HFS+ or HFSX volume of the test builder holding a folder and two files,
// written to dir/name; empty after a test failure.
QString MakeBuilderVolume(const TempDir& dir, const QString& name, const HfsVolumeOptions& options,
                          HfsVolumeLayout* layout = nullptr);

// A drive record for a volume that fills an image file from its first byte.
Drive ImageDrive(const QString& path, quint32 sectorSize, quint8 fileSystem = 0);

// The extents The Sleuth Kit lists for a special file (istat -r): start, count.
ExtentInfoList IstatRuns(const QString& image, int inode);

// md5 of every `every`-th regular file an fls -r -p listing holds, read by
// icat through its inode: its listing line, a space, the md5.
QStringList Md5s(const QString& image, const QString& listing, int every = 1);

// The image's SHA-256.
QByteArray Sha256(const QString& path);

// Zeroes the primary and, when `alternate`, the alternate volume header.
void ZeroHeaders(const QString& path, bool alternate);

// One pass over the drive: the names of the signals it sent, in order. `onSignal`
// runs on the pass's thread as each arrives.
QStringList RunPass(RebuildThread& thread, const Drive& drive, const QString& workDir,
                    const std::function<void(const QString&)>& onSignal = {});

// Big-endian u32 at a byte of `bytes`.
quint32 Be32(const QByteArray& bytes, int at);

// The bytes of a file with these extents.
QByteArray ExtentBytes(const QByteArray& image, const ExtentInfoList& extents, quint32 blockSize);

// The image byte of a byte of a file with these extents; -1 past its end.
qint64 ImageByte(const ExtentInfoList& extents, quint32 blockSize, qint64 fileByte);

ExtentInfoList Extents(const HfsForkLayout& fork);

// An intact volume and a copy whose catalog lost its header and index nodes and
// whose headers lost their counts, with the work folder a complete pass over the
// copy would leave: the intact catalog and extents files as the trees.
struct Damaged {
    TempDir dir;
    QString intact;
    QString target;
    QString work;
    QString backups;
    TreeSource source;
    quint32 blockSize = 0;

    bool Make(const QString& intactImage, const ExtentInfoList& catalog, const ExtentInfoList& extents);
    VolumePlace Place() const;
};

// diskutil answering the unmount and the mount state as given.
void FakeDiskutil(const TempDir& tools, const QByteArray& unmount, const QByteArray& info);
extern const QByteArray kDiskutilUnmounts;
extern const QByteArray kDiskutilNotMounted;

// diskutil that unmounts and then finds the volume unmounted, while it lives.
struct UnmountingDiskutil {
    TempDir dir;
    ToolsDirOverride use{dir.path()};
    UnmountingDiskutil() { FakeDiskutil(dir, kDiskutilUnmounts, kDiskutilNotMounted); }
};

// fls -r -p, or a mark that it failed.
QString Listing(const QString& image);

// A whole pass over the volume, started with an empty work folder, then the
// write-back job over its trees (diskutil must be faked); the job's result,
// outcome Refused after a test failure. `counts` gets what the pass counted.
WriteBackResult PassThenWriteBack(const QString& target, const QString& work, const QString& backups,
                                  RepairCounts* counts = nullptr);

// The listing's lines, the lost-items folder's name made "LostData", sorted.
QStringList LinesWithLostItems(const QString& listing);

// The listing without the volume's special files ("$CatalogFile" and the
// like), whose bytes a repair rewrites.
QString UserItems(const QString& listing);

// A write-back cut short on the volume that fills `devicePath` from its first
// byte (`sectors` sectors of 512 bytes): its headers and 4 KiB at byte `at`
// backed up under `root` with the mark set, then those 4 KiB overwritten, as
// by a first write. The mark; an empty folder after a test failure.
WriteBackMark MakeCutShortWriteBack(const QString& devicePath, quint64 sectors, const QString& root, quint64 at = 8192);
