#pragma once
#include "bootable/BootStep.h"

// The steps of a 10.9 build after the erase and the progress scale (maximum
// 252, value 1, which the caller sends): the folder skeleton, the copy list of
// the running system with its progress values, the blessing, the reserved
// items of the release folder "10.9" (from the private stage), the product
// bundle (copied into /Applications as `bundleName`) and ownership.
QList<BootStep> MavericksSteps(const QString& bundleName);

// The progress scale of a 10.9 build.
inline constexpr uint kMavericksMaxProgress = 252;
