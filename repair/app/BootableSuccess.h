#pragma once
#include "ui/FramelessWindow.h"
#include "ui_Boot_suces.h"

namespace mendora {

// Says that a bootable volume was built, with a link to the help page on
// starting from it. Kept by the bootable panel and shown after each build that
// completed; "OK" hides it. Dragged by its top 31 rows.
class BootableSuccess : public Frameless<QDialog>, public Ui_Boot_suces
{
    Q_OBJECT

public:
    explicit BootableSuccess(QWidget* parent = nullptr);

public slots:
    void OnOk();

private slots:
    void BrowseForAbout();
};

} // namespace mendora
