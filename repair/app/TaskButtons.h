#pragma once
#include <QPushButton>

namespace mendora {

// A flat task button of the start page that reports the pointer entering and leaving it.
class TaskButton : public QPushButton
{
    Q_OBJECT

public:
    explicit TaskButton(QWidget* parent);

signals:
    void MouseLeave();
    void MouseEnter();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void init();
};

class RebuildCustomButton : public TaskButton
{
    Q_OBJECT
public:
    using TaskButton::TaskButton;
};

class PermissionsCustomButton : public TaskButton
{
    Q_OBJECT
public:
    using TaskButton::TaskButton;
};

class JournalingCustomButton : public TaskButton
{
    Q_OBJECT
public:
    using TaskButton::TaskButton;
};

} // namespace mendora
