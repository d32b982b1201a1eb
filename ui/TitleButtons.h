#pragma once
#include <QPushButton>

// A flat picture button that reports the pointer entering and leaving, so that
// its owner can swap the pictures.
class HoverButton : public QPushButton
{
    Q_OBJECT

public:
    explicit HoverButton(QWidget* parent);

signals:
    void MouseEnter();
    void MouseLeave();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

// The window buttons of the custom title bars: they report presses as well.
class TitleButton : public HoverButton
{
    Q_OBJECT

public:
    explicit TitleButton(QWidget* parent) : HoverButton(parent) {}

signals:
    void MousePressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

class WindowCloseButton : public TitleButton
{
    Q_OBJECT
public:
    explicit WindowCloseButton(QWidget* parent = nullptr) : TitleButton(parent) {}
};

class WindowMaximizeButton : public TitleButton
{
    Q_OBJECT
public:
    explicit WindowMaximizeButton(QWidget* parent = nullptr) : TitleButton(parent) {}
};

class WindowMinimizeButton : public TitleButton
{
    Q_OBJECT
public:
    explicit WindowMinimizeButton(QWidget* parent = nullptr) : TitleButton(parent) {}
};
