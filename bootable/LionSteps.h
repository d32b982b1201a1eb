#pragma once
#include "bootable/BootStep.h"

// The steps of a 10.7 build after the erase: the copy list of the running
// system (the /bin copy echoed), empty system and security logs, the kernel
// and first blessing, the reserved items of the release folder "10.7" (from
// the private stage, echoed), the kernel caches, the product bundle (copied
// into /Applications as `bundleName`), the second blessing, ownership and the
// prelinked kernel.
QList<BootStep> LionSteps(const QString& bundleName);
