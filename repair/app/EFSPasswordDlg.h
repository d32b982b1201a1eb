#pragma once
#include "ui_EFSPassDlg.h"

#include <QDialog>

namespace mendora {

// Asks for the passphrase of an encrypted logical volume. Both buttons accept the
// dialog; the one left checked tells which was pressed.
class EFSPasswordDlg : public QDialog, public Ui_EFSPassDlg
{
    Q_OBJECT

public:
    explicit EFSPasswordDlg(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
};

enum class UnlockStep {
    Closed,           // the dialog ended without a button (Escape)
    Cancelled,
    Unlocked,
    AlreadyUnlocked,
    Failed,           // an empty or wrong passphrase, or a tool that failed
};

// The unlock step of a selected locked volume: asks for the passphrase and hands
// it to the unlock tool on standard input. An empty passphrase runs no tool.
UnlockStep RunUnlockStep(const QString& logicalVolume);

} // namespace mendora
