#pragma once
#include "ui/TitleButtons.h"
#include "ui/ToolButtonMenu.h"
#include "ui/WindowParts.h"

#include <QList>
#include <QSettings>

class QAction;
class QGridLayout;
class QLabel;
class QMainWindow;
class QPushButton;
class QWidget;

// The recovery program's names of the shared title bar parts.
using MinimizeButton = WindowMinimizeButton;
using MaximizeButton = WindowMaximizeButton;
using CloseTitleButton = WindowCloseButton;
using PopupMenu = ToolButtonMenu;

// The chrome the main windows of the recovery road share.

// The store all main windows keep their one shared geometry in.
QSettings GeometryStore();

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

// While the drive list reloads under a page that answers its presses once the
// list stands: the tool buttons stay at hand (Settings opens at once, the
// tasks menu's windows open once the list stands); Back and Forward stay as
// they are.
void ShowChromeRefreshing(const WindowChrome& chrome);

// A frameless main window of the imaging and lost-volume road: its flags and
// title, centred, and the chrome with arrows whose right end evens them out,
// its buttons acting on the window as WindowSlots says.
WindowChrome SetUpChromedWindow(QMainWindow* window);
