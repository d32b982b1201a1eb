#pragma once
#include <QColor>
#include <QList>
#include <QPalette>
#include <QString>

#include <functional>

class QFrame;
class QGridLayout;
class QAction;
class QLabel;
class QMainWindow;
class QPushButton;
class QWidget;
class ToolButtonMenu;
class WindowMinimizeButton;
class WindowMaximizeButton;
class WindowCloseButton;

// Building blocks of the frameless main windows.

inline const QColor kWhite(255, 255, 255);

void SetRoleColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour);

// White text in Helvetica Neue.
QLabel* Caption(const QString& text, int points);

// A grid without margins or spacing.
QGridLayout* BareGrid(QWidget* owner = nullptr);

// The main windows' central widget: a borderless frame with the title bar above the page.
QFrame* SetCentralFrame(QMainWindow* window, QWidget* titleBar, QWidget* page);

// A toolbar button: 40 x 22, its four pictures from ":/images/ToolBar/img_<picture>*.png".
QString ToolButtonStyle(const QString& picture, bool hasMenu);
QPushButton* ToolButton(QWidget* strip, const QString& tooltip, const QString& picture, bool hasMenu);

// Back and forward: 24 x 22, showing their hover picture when pressed.
QPushButton* ArrowToolButton(QWidget* strip, const QString& tooltip, const QString& picture);

// The close, minimise and maximise buttons in a 60 x 30 box, in that order from the
// left, showing their hover and pressed pictures; the window connects the clicks.
QLabel* TitleButtonBox(WindowMinimizeButton* minimize, WindowMaximizeButton* maximize, WindowCloseButton* close);

// Sets the three pictures; suffix "" (normal) or "Hover".
void SetTitleButtonIcons(QPushButton* minimize, QPushButton* maximize, QPushButton* close, const char* suffix);

// Only the pressed button takes its pressed picture; name "Minimize", "Maximize" or "Close".
void SetPressedTitleIcon(QPushButton* button, const char* name);

// What the maximise button does: maximised and normal in turn.
void ToggleMaximized(QWidget* window);

// The title row: window buttons at the left, logo and title centred.
QGridLayout* TitleRow(QLabel* buttonBox, QLabel* title);

// The title text in the program's title colour.
QLabel* TitleText(const QString& text);

// A toolbar button's drop-down menu; a null action stands for a separator.
ToolButtonMenu* AttachMenu(QPushButton* button, QWidget* parent, const QList<QAction*>& actions);

// The title strip picture behind the title row and the toolbar row.
void FillTitleStrip(QLabel* strip, QGridLayout* titleRow, QGridLayout* toolbarRow);

// What a main window's chrome calls: its own minimise, maximise and close slots.
struct ChromeSlots {
    std::function<void()> minimize;
    std::function<void()> maximize;
    std::function<void()> close;
};

// Minimise and maximise as every main window does them; `close` is the
// window's own close step, or its plain close() when empty.
ChromeSlots WindowSlots(QWidget* window, std::function<void()> close = {});

// The title row of a frameless main window: the window buttons connected to
// `calls`, the logo and the program's product title.
struct TitleBar {
    WindowMinimizeButton* minimize = nullptr;
    WindowMaximizeButton* maximize = nullptr;
    WindowCloseButton* close = nullptr;
    QLabel* title = nullptr;
    QGridLayout* row = nullptr;
};
TitleBar BuildTitleBar(QWidget* window, const ChromeSlots& calls, Qt::Alignment titleAlignment);
