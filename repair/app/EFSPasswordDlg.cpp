#include "repair/app/EFSPasswordDlg.h"

#include "common/VolumeUnlock.h"
#include "repair/app/DialogParts.h"
#include "ui/ModalQuestion.h"
#include "ui/Passphrase.h"

#include <QShowEvent>

namespace mendora {

EFSPasswordDlg::EFSPasswordDlg(QWidget* parent)
    : QDialog(parent)
{
    setupUi(this);
    setModal(true);
    setWindowFlags(Qt::FramelessWindowHint);
    const QString style = QStringLiteral(
        "QPushButton{border-image: url(:/images/Cont_Saving_normal.png)}"
        "QPushButton:hover { border-image: url(:/images/Cont_Saving_normal.png)}"
        "QPushButton:pressed { border-image: url(:/images/Cont_Saving_normal.png);}");
    CancelButton->setStyleSheet(style);
    UnlockButton->setStyleSheet(style);
}

void EFSPasswordDlg::showEvent(QShowEvent* event)
{
    if (!event->spontaneous())
        CentreOverOwner(this);
    QDialog::showEvent(event);
}

UnlockStep RunUnlockStep(const QString& logicalVolume)
{
    EFSPasswordDlg dialog;
    if (RunModal(dialog) != QDialog::Accepted)
        return UnlockStep::Closed;
    if (!dialog.UnlockButton->isChecked())
        return dialog.CancelButton->isChecked() ? UnlockStep::Cancelled : UnlockStep::Closed;
    QByteArray passphrase = TakePassphrase(*dialog.PasswordLineEdit);
    if (passphrase.isEmpty())
        return UnlockStep::Failed;
    switch (ReadUnlockResult(RunUnlockTool(logicalVolume, passphrase))) {
    case UnlockOutcome::Unlocked:
        return UnlockStep::Unlocked;
    case UnlockOutcome::AlreadyUnlocked:
        return UnlockStep::AlreadyUnlocked;
    case UnlockOutcome::Failed:
        break;
    }
    return UnlockStep::Failed;
}

} // namespace mendora
