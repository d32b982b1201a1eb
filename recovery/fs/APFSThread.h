#pragma once
#include "recovery/fs/VolumeScanThread.h"

// Runs the APFS signature search.
class APFSThread final : public VolumeScanThread
{
    Q_OBJECT

public:
    explicit APFSThread(ScannerSource scanner = {}, QObject* parent = nullptr);
};
