#pragma once
#include "bootable/BootStep.h"

// The steps of a 10.6 build after the erase and its first progress values: the
// copy list of the running system, the kernel extension archive (built in the
// work folder, then moved onto the target), the first bless, the reserved items
// of the release folder "10.6" and "Util" (from the private stage), the boot
// caches, the product bundle (copied into /Applications as `bundleName`), the
// second bless and ownership. Progress values run up to 100 of this maximum.
inline constexpr uint kSnowLeopardMaxProgress = 252;
QList<BootStep> SnowLeopardSteps(const QString& bundleName);
