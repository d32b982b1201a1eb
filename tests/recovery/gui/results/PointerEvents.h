#pragma once
#include <QCoreApplication>
#include <QEnterEvent>
#include <QEvent>
#include <QWidget>

// The pointer moves onto the widget and off it again.
inline void EnterAndLeave(QWidget& widget)
{
    QEnterEvent in(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
    QCoreApplication::sendEvent(&widget, &in);
    QEvent out(QEvent::Leave);
    QCoreApplication::sendEvent(&widget, &out);
}
