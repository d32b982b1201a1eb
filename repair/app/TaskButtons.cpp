#include "repair/app/TaskButtons.h"

namespace mendora {

TaskButton::TaskButton(QWidget* parent)
    : QPushButton(parent)
{
    init();
}

void TaskButton::init()
{
    setFlat(true);
}

void TaskButton::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    emit MouseEnter();
}

void TaskButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    emit MouseLeave();
}

} // namespace mendora
