#include "recovery/gui/results/MacSplitter.h"

#include <QLinearGradient>
#include <QPainter>

MacSplitterHandle::MacSplitterHandle(Qt::Orientation orientation, QSplitter* parent)
    : QSplitterHandle(orientation, parent)
{
}

QSize MacSplitterHandle::sizeHint() const
{
    QSize size = QSplitterHandle::sizeHint();
    if (orientation() == Qt::Horizontal)
        size.setWidth(1);
    else
        size.setHeight(size.height() + 3);
    return size;
}

void MacSplitterHandle::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    const QColor lightGrey(192, 192, 192);
    if (orientation() == Qt::Horizontal) {
        painter.setPen(lightGrey);
        painter.drawLine(0, 0, 0, height());
        return;
    }
    painter.setPen(lightGrey);
    painter.drawLine(0, 0, width(), 0);
    painter.setPen(QColor(160, 160, 164));
    painter.drawLine(0, height() - 1, width(), height() - 1);
    QLinearGradient gradient(0, 0, 0, height() - 3);
    gradient.setColorAt(0, QColor(252, 252, 252));
    gradient.setColorAt(1, QColor(223, 223, 223));
    painter.fillRect(QRect(QPoint(0, 1), QPoint(width() - 1, height() - 2)), gradient);
}

QSplitterHandle* MacSplitter::createHandle()
{
    return new MacSplitterHandle(orientation(), this);
}
