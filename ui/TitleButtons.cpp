#include "ui/TitleButtons.h"

HoverButton::HoverButton(QWidget* parent)
    : QPushButton(parent)
{
    setMouseTracking(true);
    setFlat(true);
    setStyleSheet(QStringLiteral("QPushButton:pressed{border:none;}"));
    setIconSize(QSize(12, 12));
}

void HoverButton::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    emit MouseEnter();
}

void HoverButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    emit MouseLeave();
}

void TitleButton::mousePressEvent(QMouseEvent* event)
{
    QPushButton::mousePressEvent(event);
    emit MousePressed();
}
