#pragma once
#include "ui_DeatileWgt.h"

#include <QRect>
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

    // Shows `text` in a label of `labelSize` (the card clips it); its owner places it.
    void ShowSummary(const QString& text, QSize labelSize);
    // Where the card goes in a page `pageHeight` high: right of the volume list,
    // beside the row whose top is `rowTop` in the list's viewport, unless it
    // would cover `keepClear` (the page's instruction); then just above or below
    // it, whichever is nearer and fits.
    static QRect PlaceBeside(int rowTop, const QRect& keepClear, int pageHeight);
    // An info button's press toggles the card: a shown card is hidden; true when
    // the card is to open, that is when the press came from a button and a
    // volume is selected, so the caller reads it.
    bool OpensOnPress(const QPushButton* button, quint32 selectedId);
};

} // namespace mendora
