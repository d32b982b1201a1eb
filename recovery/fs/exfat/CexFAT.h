#pragma once
#include "recovery/fs/FileSysScanner.h"

// The exFAT scanner. One object lives for the whole
// process; the home window makes it and GlobalApp deletes it at exit.
class CexFAT : public ScannerSignals
{
    Q_OBJECT

public:
    CexFAT() : ScannerSignals(nullptr) {}
};
