#pragma once
#include "recovery/engine/fs/VolumeScanThread.h"

// Runs the APFS signature search.
class APFSThread final : public VolumeScanThread
{
    Q_OBJECT

public:
    // Without a scanner source it drives the program's APFS scanner.
    explicit APFSThread(ScannerSource scanner = {}, QObject* parent = nullptr);
};
