#pragma once
#include "recovery/fs/FileSysScanner.h"

// The APFS scanner: it searches a volume by file signatures alone. One object lives for the whole
// process; the home window makes it and GlobalApp deletes it at exit.
class CApfs : public ScannerSignals
{
    Q_OBJECT

public:
    CApfs() : ScannerSignals(nullptr) {}
};
