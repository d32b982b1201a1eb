#pragma once
#include "ui_DeatileWgt.h"

#include <QSize>
#include <QWidget>

namespace mendora {

// The volume-details card beside a page's volume list: a summary and a button
// that opens the full details. Its owner fills, places and wires it.
class DetailButtonClass : public QWidget, public Ui_DeatileWgt
{
    Q_OBJECT

public:
    explicit DetailButtonClass(QWidget* parent = nullptr);

    // Shows `text` in a label of `labelSize` (the card clips it) and places the
    // card right of the volume list, beside the row whose top is `rowTop` in the
    // list's viewport.
    void ShowSummary(const QString& text, QSize labelSize, int rowTop);
    // An info button's press toggles the card: a shown card is hidden; true when
    // the card is to open, that is when the press came from a button and a
    // volume is selected, so the caller reads it.
    bool OpensOnPress(const QPushButton* button, quint32 selectedId);
};

} // namespace mendora
