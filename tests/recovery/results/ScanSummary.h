#pragma once
#include "recovery/results/MsgInfoDlg.h"

#include <QApplication>

// The end-of-scan message is a window of its own that stays until the user
// closes it; a test closes it as the user would. True when one was open.
inline bool CloseScanSummary()
{
    bool closed = false;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<MsgInfoDlg*>(top) && top->isVisible())
            closed = top->close() || closed;
    return closed;
}
