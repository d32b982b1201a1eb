#pragma once
#include "bootable/BootStep.h"

// The steps of a 10.11 build after the erase and its first progress value:
// ownership, the items of the running system one by one (host secrets passed
// over), the reserved items of the release folder "10.11" (from the private
// stage), the support file `supportFile`, the product bundle (into /Applications
// as `bundleName`), ownership again, the shared cache and the prelinked kernel.
// Progress goes by milestones up to 100 of 252.
QList<BootStep> ElCapitanSteps(const QString& bundleName, const QString& supportFile);
