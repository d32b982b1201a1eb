#pragma once
#include "bootable/BootExecutor.h"

class LoginHook;

// The builds that copy the running system in one filtered rsync run: the
// recovery USB build and the repair program's 10.13 build share one table.
enum class SystemCopyBuild { RecoveryUsb, HighSierra };

struct SystemCopyPlan {
    SystemCopyBuild build = SystemCopyBuild::HighSierra;
    QString bundleName;          // the product bundle's name in the target's /Applications
    QString preinstall;          // the login script, placed at the target's root
    QString consoleUser;         // whose home folders are made
    LoginHook* hook = nullptr;   // set while the root preferences are copied, then put back
    QList<BootMarker> markers;   // the recovery build's own-media marks
};

// The 10.13 lists for SystemCopyArguments.
QStringList HighSierraCopyIncludes();
QStringList HighSierraCopyExcludes();

// The steps after the erase: ownership, the login hook, the marker file, the
// system copy, the folders it leaves out, the root preferences, the console
// user's home, the login script, the bundle and the bless.
QList<BootStep> HighSierraSteps(const SystemCopyPlan& plan);
