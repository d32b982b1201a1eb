#pragma once
#include "ui_DeatileWgt.h"

#include <QWidget>

namespace mendora {

// The volume-details card beside a page's volume list: a summary and a button
// that opens the full details. Its owner fills, places and wires it.
class DetailButtonClass : public QWidget, public Ui_DeatileWgt
{
    Q_OBJECT

public:
    explicit DetailButtonClass(QWidget* parent = nullptr);
};

} // namespace mendora
