#pragma once

// What a scanner asks of the results window it reports to. The window
// implements it; the engine holds no widget.
class ScanResultsLink
{
public:
    virtual ~ScanResultsLink() = default;
    // The notice that a quick scan found nothing and a deep scan follows.
    virtual void ShowSwitchToDeepScanMode() = 0;
    virtual void ShowSwitchToDeepScanModeClose() = 0;
};
