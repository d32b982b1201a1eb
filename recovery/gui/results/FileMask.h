#pragma once
#include "ui/DialogStyle.h"
#include "ui/FramelessWindow.h"
#include "ui_MaskDlg.h"

// Busy box of the scan results window while it rebuilds its filtered list. The
// owner writes the phase into SearchLabel and drives progressBar itself.
class FileMask : public Frameless<QDialog>
{
    Q_OBJECT

public:
    explicit FileMask(QWidget* parent = nullptr);

    void StartAnimation();
    void StopAnimation();

    Ui_MaskDlg ui;

private:
    QLabel* m_pTitleText = nullptr;
    ScanAnimation m_animation{this};
};
