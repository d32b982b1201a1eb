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
};

} // namespace mendora
