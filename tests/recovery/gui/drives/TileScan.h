#pragma once
#include "recovery/gui/results/RunUntil.h"
#include "recovery/gui/results/ScanSummary.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/drives/CustomDriveWidget.h"
#include "recovery/gui/drives/DriveListWindow.h"
#include "recovery/gui/results/ScanResults.h"

#include <QString>

#include <gtest/gtest.h>

#include <functional>

// Chooses in a new drive list the last tile whose name passes `named` and
// scans it as a user does; the results window once its scan has ended, else
// null (the failure said).
inline ScanResults* ScanChosenTile(const std::function<bool(const QString&)>& named, const QString& what)
{
    DriveListWindow list;
    list.show();
    CustomDriveWidget* tile = nullptr;
    for (CustomDriveWidget* t : list.Tiles())
        if (named(t->m_pNameEdit->text()))
            tile = t;
    if (!tile) {
        ADD_FAILURE() << "the volume " << what.toStdString() << " is not offered";
        return nullptr;
    }
    tile->m_pDriveButton->click();
    list.ScanButton()->click();
    ScanResults* w = App().m_pScanResults;
    if (!w || !RunUntil([&] { return ScanEnded(w); })) {
        ADD_FAILURE() << "the scan did not reach its end display";
        return nullptr;
    }
    return w;
}
