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

    // Shows `text` in a label of `labelSize` (the card clips it), or in a card
    // grown to the text, at most `widest` wide; its owner places it.
    void ShowSummary(const QString& text, QSize labelSize, int widest = 0);
    // Where the card goes: right of the volume list, beside the row whose top is
    // `rowTop` in the list's viewport, but never down to `bottom` (the top of
    // the page's bottom line, or the page's foot), and unless it would cover
    // `keepClear` (the page's instruction); then just above or below it,
    // whichever is nearer and fits.
    static QRect PlaceBeside(int rowTop, const QRect& keepClear, int bottom, QSize size = kCardSize);
    static constexpr QSize kCardSize{211, 111};
    // An info button's press toggles the card: a shown card is hidden; true when
    // the card is to open, that is when the press came from a button and a
    // volume is selected, so the caller reads it.
    bool OpensOnPress(const QPushButton* button, quint32 selectedId);

private:
    static constexpr int kFormButtonX = 188;   // the details button's place in the form
};

} // namespace mendora
