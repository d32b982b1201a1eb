#pragma once
#include "ui/FramelessWindow.h"
#include "ui_WarningDlg.h"

// Asks before the chosen USB volume is erased. "Yes" leaves ContinueButton
// checked and accepts; "No" and Escape reject.
class WarningDialog : public Frameless<QDialog>, public Ui_WarningDlg
{
    Q_OBJECT

public:
    explicit WarningDialog(QWidget* parent);

    // True only for a "Yes".
    bool Confirmed(int result) const;

protected:
    void keyPressEvent(QKeyEvent* event) override { QDialog::keyPressEvent(event); }
};
