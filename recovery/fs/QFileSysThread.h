#pragma once
#include "recovery/fs/VolumeScanThread.h"

// Runs the FAT12, FAT16 and FAT32 scanner.
class QFileSysThread final : public VolumeScanThread
{
    Q_OBJECT

public:
    explicit QFileSysThread(ScannerSource scanner = {}, QObject* parent = nullptr);
};
