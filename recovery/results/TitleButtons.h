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

// The picture button of a drive tile: its presses are plain ones.
class CustomDriveButton : public HoverButton
{
    Q_OBJECT

public:
    explicit CustomDriveButton(QWidget* parent = nullptr) : HoverButton(parent) {}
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
