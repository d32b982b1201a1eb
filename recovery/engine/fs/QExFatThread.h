#pragma once
#include "recovery/engine/fs/VolumeScanThread.h"

// Runs the exFAT scanner.
class QExFatThread final : public VolumeScanThread
{
    Q_OBJECT

public:
    // Without a scanner source it drives the program's exFAT scanner.
    explicit QExFatThread(ScannerSource scanner = {}, QObject* parent = nullptr);
};
