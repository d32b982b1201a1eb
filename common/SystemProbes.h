#pragma once
#include "common/Drive.h"

#include <QString>
#include <QStringList>

// The system facts the volume list is finished with, read from the disk tools.

// True for the releases on which System Integrity Protection can guard the start-up volume.
bool IsProtectedRelease(const QString& productVersion);
// Reads `csrutil status`: enabled, unless the file-system protections are reported off.
bool ParseIntegrityStatus(const QStringList& lines);
// `sw_vers`, then `csrutil status` on a protected release.
bool SystemIsProtected();

// The partition number of the "GPT part" line of `gpt -r show` output that
// starts at startSector; 0 when none.
int FindGptPartitionNumber(const QStringList& gptShow, qint64 startSector);
// The identifier disk + "s" + number as `diskutil list disk` prints it; empty when absent.
QString FindSliceIdentifier(const QStringList& diskutilList, const QString& disk, int number);

// The partition identifiers of disk in `diskutil list` output, in order of first appearance.
QStringList ParseSliceIdentifiers(const QStringList& diskutilList, const QString& disk);

// `diskutil info identifier`, all lines; ran is false when the tool failed.
QStringList DiskutilInfo(const QString& identifier, bool* ran = nullptr);
// The mount point `diskutil info` gives; empty when none.
QString ProbeMountPoint(const QString& identifier, bool* ran = nullptr);
// MountPoint, its length and the start-up mark (mounted at "/").
void SetMountPoint(Drive* d, const QString& mountPoint);
