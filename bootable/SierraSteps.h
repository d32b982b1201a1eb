#pragma once
#include "bootable/BootStep.h"

class LoginHook;

// The steps of a 10.12 build after the erase: ownership, the login hook, the
// marker file, the items of the running system one by one (secret-holding
// folders without their secrets), the removals from the copied CoreServices,
// the console user's home, the login script `preinstall`, the product bundle
// (into /Applications as `bundleName`), permissions, the shared cache and the bless.
QList<BootStep> SierraSteps(const QString& bundleName, const QString& preinstall, const QString& consoleUser,
                            LoginHook* hook);
