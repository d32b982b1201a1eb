#pragma once
#include "recovery/gui/results/MsgInfoDlg.h"
#include "recovery/gui/results/ScanResults.h"

#include <QApplication>
#include <QPushButton>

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

// The end-of-scan message on screen; null when none is shown.
inline MsgInfoDlg* ShownSummary()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<MsgInfoDlg*>(top); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// The scan has reached its end display: no worker left, the stop button
// gone and the recover button offered.
inline bool ScanEnded(const ScanResults* w)
{
    const auto* stop = w->findChild<QPushButton*>(QStringLiteral("StopButton"));
    return !w->WorkersBusy() && stop && stop->isHidden() && w->RecoverButton->isVisibleTo(w);
}

// Every end-of-scan message closed, shown or not: nothing of one test's scan
// stays for the next.
inline void CloseAllScanSummaries()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<MsgInfoDlg*>(top))
            top->close();
}
