/*
 * Swaps the application's current results window for a fresh one, cutting the old one's
 * connections first.
 */
#include "recovery/app/ResultsWindow.h"

#include "recovery/app/GlobalApp.h"
#include "recovery/results/ScanResults.h"

ScanResults* ReplaceResultsWindow()
{
    GlobalApp& app = App();
    if (ScanResults* old = app.m_pScanResults) {
        old->disconnect();
        old->PrepareToShow();
        // Deletion waits for the event loop, so one of the old window's handlers may still be
        // running here.
        old->deleteLater();
    }
    app.m_pScanResults = new ScanResults(nullptr);
    app.m_pScanResults->InitScanPage();
    return app.m_pScanResults;
}
