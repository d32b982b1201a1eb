#include "recovery/gui/bootable/WarningDialog.h"

#include "ui/DialogStyle.h"

namespace {
// The whole warning is its caption: it can be dragged from anywhere but its buttons.
constexpr QRect kWarningCaption{0, 0, 650, 450};
} // namespace

WarningDialog::WarningDialog(QWidget* parent)
    : Frameless<QDialog>(parent, kWarningCaption)
{
    setupUi(this);
    const QString face = ButtonStyle(QStringLiteral("img_NotActiveSmall.png"));
    ContinueButton->setStyleSheet(face);
    CancelButton->setStyleSheet(face);
    MoveCenter(this, 50);
    SetUpFramelessDialog(this, m_pTitleLabel, m_pBackgroundFrame, tr("Create Bootable USB Media"));
}

bool WarningDialog::Confirmed(int result) const
{
    return result == QDialog::Accepted && ContinueButton->isChecked();
}
