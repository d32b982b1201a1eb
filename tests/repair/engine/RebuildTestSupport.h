#pragma once
#include "support/hfs/HfsVolumeBuilder.h"
#include "TestSupport.h"
#include "common/Drive.h"
#include "repair/engine/RebuildGlobals.h"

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
