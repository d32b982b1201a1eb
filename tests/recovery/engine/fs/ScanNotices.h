#pragma once
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/ScanResultsLink.h"

#include <QMutexLocker>

// Counts the switch-to-deep-scan notices; on request the user presses stop
// while the notice is up.
class DeepSwitchLink : public ScanResultsLink
{
public:
    void ShowSwitchToDeepScanMode() override
    {
        ++shown;
        if (stopOnNotice)
            App().bStopFlag = 1;
    }
    void ShowSwitchToDeepScanModeClose() override { ++closed; }

    int shown = 0;
    int closed = 0;
    bool stopOnNotice = false;
};

// The phase text the window shows, read under the window's lock.
inline QString PhaseText()
{
    QMutexLocker lock(&App().m_PhaseTextLock);
    return App().strPhaseText;
}
