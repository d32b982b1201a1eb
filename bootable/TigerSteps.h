#pragma once
#include "bootable/BootStep.h"

// The steps of a 10.4 build after the erase: the copy rows of the running
// system, the top folders, the reserved items of the release folder "10.4", the
// launcher and "Util" (from the private stage), the top-level links, the kernel
// extension archive (built in the work folder, then moved onto the target),
// the bless and the product bundle (copied into /Applications as `bundleName`).
QList<BootStep> TigerSteps(const QString& bundleName);
