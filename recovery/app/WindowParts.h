#pragma once
#include <QColor>
#include <QList>
#include <QPalette>
#include <QSettings>
#include <QString>

#include <functional>

class QFrame;
class QGridLayout;
class QAction;
class QLabel;
class QMainWindow;
class QPushButton;
class QWidget;
class MinimizeButton;
class PopupMenu;
class MaximizeButton;
class CloseTitleButton;

// Building blocks the main windows of the recovery road share.

inline const QColor kWhite(255, 255, 255);

// The store all main windows keep their one shared geometry in.
QSettings GeometryStore();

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
QLabel* TitleButtonBox(MinimizeButton* minimize, MaximizeButton* maximize, CloseTitleButton* close);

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

// The toolbar's right-hand buttons: preferences and tasks (each carrying a menu),
// help and the lab service. The strip owns them, the hidden ones too.
struct ToolButtons {
    QPushButton* preferences;
    QPushButton* tasks;
    QPushButton* help;
    QPushButton* lab;
};
ToolButtons MakeToolButtons(QWidget* strip);

// Places them from `column` on, 13 pixels apart; help is left out of a Chinese
// build and lab unless "LabService" is on. Returns the next free column.
int PlaceToolButtons(QGridLayout* tools, int column, const ToolButtons& buttons);

// The geometry every main window hands to the next one.
void SaveSharedGeometry(QMainWindow* window, bool withState);
void RestoreSharedGeometry(QWidget* window);

// Hides `from` and shows `to` in its place.
void HandOver(QMainWindow* from, QWidget* to, bool withState);

// A toolbar button's drop-down menu; a null action stands for a separator.
PopupMenu* AttachMenu(QPushButton* button, QWidget* parent, const QList<QAction*>& actions);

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

// How a window's toolbar differs from the plain one (the tool buttons centred).
struct ChromeLayout {
    Qt::Alignment titleAlignment = Qt::AlignCenter;
    bool arrows = true;          // Back and Forward at the left
    int leftBalance = 0;         // room after the arrows that evens out the right end
    QList<QWidget*> views;       // the window's own buttons before the tool buttons, 13 pixels apart
    QWidget* trailing = nullptr; // right of the centred group, e.g. a progress indicator
    int rightRoom = 0;           // width kept free at the right end
};

// The parts of the chrome a window keeps to enable, connect and fill.
struct WindowChrome {
    QLabel* strip = nullptr; // the picture the two rows sit on; the window's title bar
    QLabel* title = nullptr;
    MinimizeButton* minimize = nullptr;
    MaximizeButton* maximize = nullptr;
    CloseTitleButton* close = nullptr;
    QPushButton* back = nullptr; // null without arrows
    QPushButton* forward = nullptr;
    ToolButtons tools{};
};

// The frameless title row and toolbar every main window carries, built once:
// the title buttons connected to `window`'s slots, the product title, the
// arrows, the window's own buttons and the shared tool buttons.
WindowChrome BuildChrome(QWidget* window, const ChromeSlots& calls, const ChromeLayout& layout);

// The strip and the preferences, tasks and help buttons take no keyboard focus.
void SetChromeNoFocus(const WindowChrome& chrome);

// While the window is busy (the drive list reloading, the results list filling)
// only lab and help stay usable; afterwards the tool buttons and Back are usable
// again (Forward is the window's to decide).
void ShowChromeBusy(const WindowChrome& chrome, bool busy);

// A frameless main window of the imaging and lost-volume road: its flags and
// title, centred, and the chrome with arrows whose right end evens them out,
// its buttons acting on the window as WindowSlots says.
WindowChrome SetUpChromedWindow(QMainWindow* window);
