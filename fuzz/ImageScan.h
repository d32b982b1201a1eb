#pragma once
#include "recovery/engine/settings/SelectedFileTypeList.h"

#include <QString>

// The scanners that read a volume's own structures, and the APFS one that
// searches it by file signatures.
enum class ScanFamily { Fat, ExFat, Ntfs, Hfs, HfsClassic, Apfs };

struct ImageScanRequest {
    ScanFamily family = ScanFamily::Fat;
    QString path;              // image file or in-memory source
    quint64 startSector = 0;   // the volume's range in 512-byte sectors
    quint64 sectors = 0;
    bool quickOnly = true;     // a quick scan that finds nothing stops instead of turning deep
    bool deep = false;         // start with the deep scan
    bool carve = false;        // the deep scan carves with the shipped file types, as with every type selected
    int watchdogSeconds = 0;   // 0: run on the caller's thread with no limit
    QString saveScanTo;        // when set, the scan is saved there as a scan file before it is freed
};

struct ScanRun {
    bool finished = true;      // false: the watchdog had to stop it
    quint32 entries = 0;       // entries on the result list
    quint64 failedReads = 0;   // reads that gave nothing, as the scan thread counts them
};

// Scans the volume to the end as the scan thread drives its scanner, into a
// result store of its own, then frees everything the scan made. With a
// watchdog the scan runs on a worker thread; one still running after the
// limit is stopped and reported, as a hang is a failure of its own.
ScanRun ScanImage(const ImageScanRequest& request);

// The shipped file-type table, read once as the program reads it at start-up.
SelectedFileTypesPtr ShippedFileTypes();
