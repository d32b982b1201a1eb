#pragma once
#include <functional>

class QWidget;

// Runs a job that reads disks on a thread of its own and returns when it has
// ended; meanwhile the window keeps painting, the given widget (if any) takes
// no input and the cursor says the program is busy.
void RunBusy(QWidget* busy, const std::function<void()>& job);
