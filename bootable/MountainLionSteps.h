#pragma once
#include "bootable/BootStep.h"

// The steps of a 10.8 build after the erase: the top folders, the copy list of
// the running system, the first bless, the reserved items of the release folder
// "10.9" and its folder "10.8" and "Util" (from the private stage), the product
// bundle (copied into /Applications as `bundleName`), the second bless,
// ownership and the kernel caches.
QList<BootStep> MountainLionSteps(const QString& bundleName);
