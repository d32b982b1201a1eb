#pragma once
#include <QPushButton>

// The window buttons of the custom title bars. They report the pointer entering,
// leaving and pressing so that the window can swap their pictures.
class TitleButton : public QPushButton
{
    Q_OBJECT

public:
    explicit TitleButton(QWidget* parent);

signals:
    void MouseEnter();
    void MouseLeave();
    void MousePressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

// The picture button of a drive tile: reports the pointer like the title buttons,
// but its presses are plain ones.
class CustomDriveButton : public QPushButton
{
    Q_OBJECT

public:
    explicit CustomDriveButton(QWidget* parent = nullptr);

signals:
    void MouseEnter();
    void MouseLeave();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

class CloseTitleButton : public TitleButton
{
    Q_OBJECT
public:
    explicit CloseTitleButton(QWidget* parent = nullptr) : TitleButton(parent) {}
};

class MaximizeButton : public TitleButton
{
    Q_OBJECT
public:
    explicit MaximizeButton(QWidget* parent = nullptr) : TitleButton(parent) {}
};

class MinimizeButton : public TitleButton
{
    Q_OBJECT
public:
    explicit MinimizeButton(QWidget* parent = nullptr) : TitleButton(parent) {}
};
