#pragma once
#include <QString>

// Tells the two kinds of scan file apart for the saved-scan list and reads what
// a row shows of them. Both readers refuse a file they cannot open: a path that
// names nothing readable is no saved scan.
namespace SavedScan {

// The row kinds of the saved-scan list.
constexpr int kLostVolumeScan = 6;
constexpr int kNormalScan = 7;

struct Identity {
    QString driveName; // the scanned drive as the list names it
    QString scanTime;  // date and time of saving, as stored
};

// A scan file of a quick or deep scan (source kind 11), in any sector size the loader accepts.
bool IsNormalScanFile(const QString& path, Identity* identity);

// A lost-volume scan file (source kind 12, 512-byte areas).
bool IsLostVolumeScanFile(const QString& path, Identity* identity);

} // namespace SavedScan
