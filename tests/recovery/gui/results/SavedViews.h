#pragma once
#include "recovery/engine/app/GlobalApp.h"

#include <array>

// The view the user chose for the file list (details, columns, icons, cover
// flow), kept while a test switches views and put back after it.
class SavedViews
{
public:
    void Take()
    {
        const GlobalApp& app = App();
        views = {app.bDetailsView, app.bColumnView, app.bThumbView, app.bCoverFlowView};
    }
    void Restore() const
    {
        GlobalApp& app = App();
        app.bDetailsView = views[0];
        app.bColumnView = views[1];
        app.bThumbView = views[2];
        app.bCoverFlowView = views[3];
    }

private:
    std::array<quint8, 4> views{};
};
