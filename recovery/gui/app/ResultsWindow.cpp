#include "recovery/gui/app/ResultsWindow.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/results/ScanResults.h"

ScanResults* ReplaceResultsWindow()
{
    GlobalApp& app = App();
    if (ScanResults* old = app.m_pScanResults) {
        old->disconnect();
        old->PrepareToShow();
        old->deleteLater();
    }
    app.m_pScanResults = new ScanResults(nullptr);
    app.m_pScanResults->InitScanPage();
    return app.m_pScanResults;
}
