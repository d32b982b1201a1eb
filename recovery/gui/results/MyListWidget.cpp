#include "recovery/gui/results/MyListWidget.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/results/ResultViewsBusy.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QResizeEvent>

MyListWidget::MyListWidget(QWidget* parent) : QListWidget(parent)
{
}

void MyListWidget::keyPressEvent(QKeyEvent* event)
{
    if (ResultViewsBusy()) {
        event->ignore();
        return;
    }
    QListWidget::keyPressEvent(event);
    if (event->key() == Qt::Key_Space)
        emit SpacePressed();
}

void MyListWidget::contextMenuEvent(QContextMenuEvent* event)
{
    QListWidgetItem* item = itemAt(event->pos());
    if (item && item->isSelected())
        emit RecoverMenuWanted(event->globalPos());
}

void MyListWidget::resizeEvent(QResizeEvent* event)
{
    QListWidget::resizeEvent(event);
    emit ViewportResized();
}
