#pragma once
#include "recovery/fs/FileSysScanner.h"

// The FAT12, FAT16 and FAT32 scanner. One object lives for the whole
// process; the home window makes it and GlobalApp deletes it at exit.
class CDosPartition : public ScannerSignals
{
    Q_OBJECT

public:
    CDosPartition() : ScannerSignals(nullptr) {}
};
