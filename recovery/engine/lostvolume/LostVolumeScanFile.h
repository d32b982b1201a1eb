#pragma once
#include <QString>

#include <vector>

struct Drive;

// Lost-volume scan files: the found-volume records of the drive list, with the
// records of the disks they were found on, kept to be scanned later without
// searching again. Areas: the 5-sector header, the 2-sector source record
// (kind 12), then the drive records, each found FAT volume followed by its
// block of directory-cluster numbers.

// The drive records a save writes, in order: parent disks, then the found volumes.
// Caller holds the drive-list lock.
std::vector<const Drive*> LostVolumeRecordsToSave();

// Writes the file for the searched drive `source`. True only when every write
// succeeded; a file that could not be written whole is removed.
bool WriteLostVolumeScanFile(const QString& path, const Drive& source, const QString& dateText);

// Reads a file's records into `records` (new Drive records the caller owns,
// links empty). False, with `records` empty, for a file that is not a
// lost-volume scan file or ends before its counted records and blocks.
bool ReadLostVolumeScanFile(const QString& path, std::vector<Drive*>* records);

// The save's date text: 2025-3-7 Fri 09:05:41.
QString LostVolumeScanDateText();

// Notes a written file in the list of recent lost-volume scans (at most 10).
void AddRecentLostVolumeScan(const QString& path);
