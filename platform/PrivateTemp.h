#pragma once
#include <QString>

// This process's own work folder (mode 0700, made with mkdtemp under the
// system's temp folder), created on first use. Empty when it cannot be made.
QString PrivateWorkDir();
