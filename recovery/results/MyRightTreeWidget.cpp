#include "recovery/results/MyRightTreeWidget.h"

#include "recovery/app/GlobalApp.h"

#include <QKeyEvent>

MyRightTreeWidget::MyRightTreeWidget(QWidget* parent) : QTreeWidget(parent) {}

void MyRightTreeWidget::keyPressEvent(QKeyEvent* event)
{
    const GlobalApp& app = App();
    if (app.bBusy || app.bFillingRightPane || app.bResizingThumbs || app.bMarkingFolder) {
        event->ignore();
        return;
    }
    QTreeWidget::keyPressEvent(event);
    if (event->key() == Qt::Key_Space) {
        emit SpacePressed();
        return;
    }
    if (!app.bDetailsView || !currentItem())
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
