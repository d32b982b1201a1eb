/*
 * Turns press, enter and leave events of flat picture buttons into signals for their owner.
 */
#include "recovery/results/TitleButtons.h"

namespace {

void SetUpFlatButton(QPushButton* button)
{
    button->setMouseTracking(true);
    button->setFlat(true);
    // Removes the border that a pressed button would otherwise draw around its picture.
    button->setStyleSheet(QStringLiteral("QPushButton:pressed{border:none;}"));
    button->setIconSize(QSize(12, 12));
}

} // namespace

TitleButton::TitleButton(QWidget* parent)
    : QPushButton(parent)
{
    SetUpFlatButton(this);
}

void TitleButton::mousePressEvent(QMouseEvent* event)
{
    // The base class goes first, so the button is already down when a directly connected slot
    // runs; enter and leave keep the same order.
    QPushButton::mousePressEvent(event);
    emit MousePressed();
}

void TitleButton::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    emit MouseEnter();
}

void TitleButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    emit MouseLeave();
}

CustomDriveButton::CustomDriveButton(QWidget* parent)
    : QPushButton(parent)
{
    SetUpFlatButton(this);
}

void CustomDriveButton::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    emit MouseEnter();
}

void CustomDriveButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    emit MouseLeave();
}
