#pragma once
#include "ui_ULADialog.h"

#include <QDialog>

namespace mendora {

// The end-user agreement of the first run. Both buttons accept the dialog; the
// caller tells them apart by their checked state (UserAgreed). It stores nothing.
class QLicenseAgreement : public QDialog, public Ui_ULADialog
{
    Q_OBJECT

public:
    explicit QLicenseAgreement(QWidget* parent = nullptr);

    void SeyLayout();
    void GetLicenseEntry();
};

// Runs the agreement through RunModal; true only when "I Agree" was pressed.
bool UserAgreed(QLicenseAgreement& dialog);

} // namespace mendora
