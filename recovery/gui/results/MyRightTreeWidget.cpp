#include "recovery/gui/results/MyRightTreeWidget.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/results/ResultViewsBusy.h"

#include <QContextMenuEvent>
#include <QKeyEvent>

MyRightTreeWidget::MyRightTreeWidget(QWidget* parent) : QTreeWidget(parent) {}

void MyRightTreeWidget::keyPressEvent(QKeyEvent* event)
{
    if (ResultViewsBusy()) {
        event->ignore();
        return;
    }
    QTreeWidget::keyPressEvent(event);
    if (event->key() == Qt::Key_Space) {
        emit SpacePressed();
        return;
    }
    if (!App().bDetailsView || !currentItem())
        return;
    // Right and Left step through the rows of the flat list.
    QTreeWidgetItem* next = nullptr;
    if (event->key() == Qt::Key_Right)
        next = itemBelow(currentItem());
    else if (event->key() == Qt::Key_Left)
        next = itemAbove(currentItem());
    if (next)
        setCurrentItem(next);
}

void MyRightTreeWidget::contextMenuEvent(QContextMenuEvent* event)
{
    QTreeWidgetItem* item = itemAt(event->pos());
    if (item && item->isSelected())
        emit RecoverMenuWanted(event->globalPos());
}
