#pragma once
#include "common/Drive.h"
#include "recovery/engine/fs/VolumeScanThread.h"

// Scans a volume no signature or tool names: the FAT scanner's geometry
// search first; when it places a FAT layout the scan is the FAT scanner's
// over that layout, else the exFAT scanner's, whose deep walk has searches of
// its own. The choice is left in GlobalApp::bUntaggedScanAs for the savers.
class QUntaggedVolumeThread final : public VolumeScanThread
{
    Q_OBJECT

public:
    explicit QUntaggedVolumeThread(QObject* parent = nullptr);

protected:
    void RunScan() override;
    void PrepareRequest(ScanRequest& request) const override;

private:
    bool m_bFat = false;
    quint8 m_nFatType = 0;
    FatGeometry m_Geometry{};
};
