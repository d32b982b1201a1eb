#pragma once
#include "recovery/engine/app/GlobalApp.h"

// A save, a fill of the right pane, a thumbnail rebuild or a folder marking is
// under way. The long GUI jobs let events through, so the views refuse keys,
// clicks and list switches meanwhile instead of acting on half-built state.
inline bool ResultViewsBusy()
{
    const GlobalApp& app = App();
    return app.bBusy || app.bFillingRightPane || app.bResizingThumbs || app.bMarkingFolder;
}
