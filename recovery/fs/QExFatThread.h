#pragma once
#include "recovery/fs/VolumeScanThread.h"

// Runs the exFAT scanner.
class QExFatThread final : public VolumeScanThread
{
    Q_OBJECT

public:
    explicit QExFatThread(ScannerSource scanner = {}, QObject* parent = nullptr);
};
