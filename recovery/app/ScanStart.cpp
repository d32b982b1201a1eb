/*
 * Starts the chosen scan and puts the results window where the calling window stood.
 */
#include "recovery/app/ScanStart.h"

#include "recovery/app/GlobalApp.h"
#include "recovery/app/MainChrome.h"
#include "recovery/results/ScanResults.h"

#include <QMainWindow>

void StartScanFrom(QMainWindow* from, ScanResults* results)
{
    // Must come first: the restore below reads the geometry stored here.
    SaveSharedGeometry(from, false);
    from->hide();
    if (App().bDeepScan)
        results->StartDeepScan();
    else
        results->StartQuickScan();
    RestoreSharedGeometry(results);
    results->show();
}
