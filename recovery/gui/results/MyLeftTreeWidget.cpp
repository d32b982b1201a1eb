#include "recovery/gui/results/MyLeftTreeWidget.h"

#include "recovery/gui/results/ResultViewsBusy.h"

#include <QKeyEvent>
#include <QTreeWidgetItemIterator>

MyLeftTreeWidget::MyLeftTreeWidget(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(9);
    setHeaderHidden(true);
    setSortingEnabled(false);
    for (int column = 1; column < 9; ++column)
        setColumnHidden(column, true);
}

QTreeWidgetItem* MyLeftTreeWidget::FindItemById(unsigned long id) const
{
    for (QTreeWidgetItemIterator it(const_cast<MyLeftTreeWidget*>(this)); *it; ++it)
        if ((*it)->text(1).toULong() == id)
            return *it;
    return nullptr;
}

void MyLeftTreeWidget::keyPressEvent(QKeyEvent* event)
{
    if (ResultViewsBusy()) {
        event->ignore();
        return;
    }
    QTreeWidget::keyPressEvent(event);
    if (event->key() == Qt::Key_Space)
        emit SpacePressed();
}
