#pragma once
#include "recovery/results/MsgInfoDlg.h"

#include <QApplication>

// The end-of-scan message is a window of its own that stays until the user
// closes it; a test closes it as the user would.
inline void CloseScanSummary()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<MsgInfoDlg*>(top))
            top->close();
}
