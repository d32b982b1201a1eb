#pragma once
#include "ui_DetailsDlg.h"

#include <QDialog>

namespace mendora {

// The details pane of a page: a child widget drawn inside its page, never a
// window of its own. The page wires btn_Close to its own close handler.
class ViewDetails : public QDialog, public Ui_DetailsDlg
{
    Q_OBJECT

public:
    explicit ViewDetails(QWidget* page);

    void OnInit();
    void ConnectSignals();
    // Places the pane over the right-hand part of its page and shows `output`
    // (a volume query's captured output) as plain text.
    void ShowOutput(const QString& output);
    // Over the right-hand part of its page at the page's present size.
    void Place();
};

} // namespace mendora
