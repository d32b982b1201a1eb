#pragma once
#include <QDialog>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QString>

#include <type_traits>

// True from a left press inside a caption until the next release in any of our
// windows: there is one mouse, so there is one flag for the whole program.
extern bool dragged;

// The strips that start a drag, in window coordinates. They are wider than most
// windows, so the whole top strip of a window drags it.
inline constexpr QRect kDialogCaption{0, 0, 920, 30};
inline constexpr QRect kMainWindowCaption{0, 0, 920, 67};

// Title strip: the window's title text centred on the strip picture, in the
// program's title colour. Returns the title label for windows that change it later.
QLabel* CreateTitlebarLayout(QLabel* titleStrip, const QString& title);

// One colour for a role in the active, inactive and disabled groups.
void SetRoleInAllGroups(QPalette& palette, QPalette::ColorRole role, const QColor& colour);

// Fills the window body with the body colour.
void CreateCentralLayout(QFrame* body);

// Moves a window to the middle of the desktop, `offset` pixels above centre.
void MoveCenter(QWidget* window, int offset);

// What every frameless dialog's constructor does after setupUi: window flags and
// title, title strip and body fill. Returns the title label.
QLabel* SetUpFramelessDialog(QWidget* dialog, QLabel* titleStrip, QFrame* body, const QString& title);

// The drag and key behaviour every frameless window shares. Base is QDialog or
// QMainWindow; dialogs also swallow keys so that Escape never closes them.
template <class Base>
class Frameless : public Base
{
public:
    explicit Frameless(QWidget* parent, const QRect& caption = kDialogCaption)
        : Base(parent), m_caption(caption)
    {
    }

    bool IsPointInCaption(const QPoint& pos) const { return m_caption.contains(pos); }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            dragged = false;
            if (IsPointInCaption(event->position().toPoint())) {
                dragged = true;
                m_dragOffset = event->globalPosition().toPoint() - this->frameGeometry().topLeft();
            }
        }
        Base::mousePressEvent(event);
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        Base::mouseMoveEvent(event);
        if (dragged && (event->buttons() & Qt::LeftButton)) {
            this->move(event->globalPosition().toPoint() - m_dragOffset);
            event->accept();
        }
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        Base::mouseReleaseEvent(event);
        dragged = false;
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if constexpr (std::is_base_of_v<QDialog, Base>) {
            // Escape must never answer a question; everything else a child left over is swallowed.
            if (event->key() == Qt::Key_Escape)
                event->ignore();
            else
                event->accept();
        } else {
            Base::keyPressEvent(event);
        }
    }

    QPoint m_dragOffset;

private:
    QRect m_caption;
};
