#pragma once
#include "recovery/fs/FileSysScanner.h"

// The NTFS scanner. One object lives for the whole
// process; the home window makes it and GlobalApp deletes it at exit.
class NTFileSys : public ScannerSignals
{
    Q_OBJECT

public:
    NTFileSys() : ScannerSignals(nullptr) {}
};
