#pragma once
#include <QString>

// This process's private work folder (mode 0700), made on first use and
// removed with all it holds at exit; empty when it cannot be made.
const QString& ScratchDir();
