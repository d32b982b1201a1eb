#include "recovery/gui/results/CustomHeader.h"

CustomHeader::CustomHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), m_pCheckBox(new QCheckBox(this))
{
    m_pCheckBox->setFocusPolicy(Qt::NoFocus);
    // It shows the marks of the rows; a click of its own would tick it over unmarked rows.
    m_pCheckBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pCheckBox->setStyleSheet(QStringLiteral(
        "QCheckBox::indicator:checked {image: url(:/images/Resources/96-DPI/img_SelectCheckBox.png);}"
        "QCheckBox::indicator:unchecked {image: url(:/images/Resources/96-DPI/img_UnSelectCheckBox.png);}"
        "QCheckBox::indicator:indeterminate {image: url(:/images/Resources/96-DPI/img_PartiallyCheckBox.png);}"));
    m_pCheckBox->move(m_pCheckBox->pos() + QPoint(8, 5));
}
