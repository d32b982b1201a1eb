/*
 * Dresses a frameless dialog as a yes-or-no question and reads the answer from its result and its
 * checked button together.
 */
#include "repair/app/WarningDialog.h"

#include "repair/app/CaptionDrag.h"
#include "repair/app/DialogParts.h"

namespace mendora {

WarningDialog::WarningDialog(QWidget* parent)
    : Frameless<QDialog>(parent, CaptionStrip(30))
{
    setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint);
    CentreOverOwnerWhenShown(this);
    const QString face = PictureButtonStyle(QStringLiteral("Verify.png"));
    ContinueButton->setStyleSheet(face);
    CancelButton->setStyleSheet(face);
    MoveCenter();
}

bool WarningDialog::Confirmed(int result) const
{
    // Accepted alone is not enough: the button must be checked too.
    return result == QDialog::Accepted && ContinueButton->isChecked();
}

void WarningDialog::MoveCenter()
{
    ::MoveCenter(this, 50);
}

} // namespace mendora
