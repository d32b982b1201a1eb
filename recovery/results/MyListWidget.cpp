#include "recovery/results/MyListWidget.h"

#include "recovery/app/GlobalApp.h"

#include <QKeyEvent>

MyListWidget::MyListWidget(QWidget* parent) : QListWidget(parent)
{
}

void MyListWidget::keyPressEvent(QKeyEvent* event)
{
    const GlobalApp& app = App();
    // A key during long work on the GUI thread would act on a half-built view.
    if (app.bBusy || app.bFillingRightPane || app.bResizingThumbs || app.bMarkingFolder) {
        event->ignore();
        return;
    }
    QListWidget::keyPressEvent(event);
    if (event->key() == Qt::Key_Space)
        emit SpacePressed();
}
