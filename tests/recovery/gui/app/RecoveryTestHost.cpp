#include "GuiTestHost.h"
#include "recovery/gui/app/GlobalAppHost.h"

// The recovery window tests see the program as it runs: through GlobalApp.
void InstallTestHost()
{
    UseGlobalAppHost();
}
