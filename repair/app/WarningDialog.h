#pragma once
#include "ui/FramelessWindow.h"
#include "ui_WarningDlg.h"

namespace mendora {

// Asks before the chosen USB volume is erased. "Yes" checks ContinueButton and
// accepts, "No" rejects; no key answers it. Dragged by its top 31 rows.
class WarningDialog : public Frameless<QDialog>, public Ui_WarningDlg
{
    Q_OBJECT

public:
    explicit WarningDialog(QWidget* parent = nullptr);

    // True only for a "Yes".
    bool Confirmed(int result) const;
    // Centred across, 50 pixels above the middle of the desktop.
    void MoveCenter();
};

} // namespace mendora
