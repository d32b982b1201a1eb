#include "recovery/gui/app/ScanStart.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/app/MainChrome.h"
#include "recovery/gui/results/ScanResults.h"

#include <QMainWindow>

void StartScanFrom(QMainWindow* from, ScanResults* results)
{
    // These windows hand over volumes and images, never a disc: a disc scan's
    // flag must not send the next scan to the disc scanner.
    App().bOpticalSource = 0;
    SaveSharedGeometry(from, false);
    from->hide();
    if (App().bDeepScan)
        results->StartDeepScan();
    else
        results->StartQuickScan();
    RestoreSharedGeometry(results);
    results->show();
}
