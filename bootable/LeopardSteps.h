#pragma once
#include "bootable/BootStep.h"

// The steps of a 10.5 build after the erase: the system folders, the System
// Library items, the kernel and top folders, the kernel extension archive
// (built in the work folder, then moved onto the target), the first bless, the
// reserved items of the release folder "10.5" and "Util" (from the private
// stage), the second bless, the product bundle (copied into /Applications as
// `bundleName`) and ownership.
QList<BootStep> LeopardSteps(const QString& bundleName);
