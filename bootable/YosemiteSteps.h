#pragma once
#include "bootable/BootStep.h"

// The steps of a 10.10 build after the erase: the top folders, the copy list
// of the running system, the first bless, the reserved items of the release
// folder "10.10" (from the private stage), the product bundle (copied into
// /Applications as `bundleName`), the second bless, ownership and the kernel caches.
QList<BootStep> YosemiteSteps(const QString& bundleName);
