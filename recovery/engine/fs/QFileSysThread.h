#pragma once
#include "recovery/engine/fs/VolumeScanThread.h"

// Runs the FAT12, FAT16 and FAT32 scanner.
class QFileSysThread final : public VolumeScanThread
{
    Q_OBJECT

public:
    // Without a scanner source it drives the program's FAT scanner.
    explicit QFileSysThread(ScannerSource scanner = {}, QObject* parent = nullptr);
};
