#include "recovery/results/TitleButtons.h"

TitleButton::TitleButton(QWidget* parent)
    : QPushButton(parent)
{
    setMouseTracking(true);
    setFlat(true);
    setStyleSheet(QStringLiteral("QPushButton:pressed{border:none;}"));
    setIconSize(QSize(12, 12));
}

void TitleButton::mousePressEvent(QMouseEvent* event)
{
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
