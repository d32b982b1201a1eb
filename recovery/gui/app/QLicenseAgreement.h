#pragma once
#include "ui/FramelessWindow.h"
#include "ui_ULADialog.h"

// The end-user agreement shown at first start. Both buttons accept the dialog;
// the caller reads AgreeButton's checked state (see UserAgreed).
class QLicenseAgreement : public Frameless<QDialog>
{
    Q_OBJECT

public:
    explicit QLicenseAgreement(QWidget* parent = nullptr);

    void GetLicenseEntry();

    Ui_ULADialog ui;
};

// Runs the agreement modally; true only when "I Agree" was pressed.
bool UserAgreed(QLicenseAgreement& dialog);
