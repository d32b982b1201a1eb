#pragma once
#include "recovery/engine/fs/VolumeScanThread.h"

// Runs the NTFS scanner.
class QNTFSThread final : public VolumeScanThread
{
    Q_OBJECT

public:
    explicit QNTFSThread(ScannerSource scanner = {}, QObject* parent = nullptr);
};
