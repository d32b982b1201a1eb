#include "recovery/gui/app/ScanStart.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/app/MainChrome.h"
#include "recovery/gui/app/SlideSwitch.h"
#include "recovery/gui/results/ScanResults.h"

#include <QMainWindow>

void StartScanFrom(QMainWindow* from, ScanResults* results)
{
    // These windows hand over volumes and images, never a disc: a disc scan's
    // flag must not send the next scan to the disc scanner.
    App().bOpticalSource = 0;
    // The window's own switch asks for a deep scan; the flag may still hold
    // the kind of the last scan, and a window without the switch asks for none.
    const auto* panel = from->findChild<DeepScanPanel*>();
    const bool deep = panel && panel->IsOn();
    SaveSharedGeometry(from, false);
    from->hide();
    if (deep)
        results->StartDeepScan();
    else
        results->StartQuickScan();
    RestoreSharedGeometry(results);
    results->show();
}
