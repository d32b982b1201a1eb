/*
 * Builds the title row and toolbar that the recovery windows share, and passes window geometry
 * from one window to the next. BuildChrome makes the title bar, then the strip, then the arrows
 * and tool buttons as its children, and lastly lays them out through ToolbarRow. Grid columns are
 * not fixed: each step takes the next free number and hands it on, so a part left out shifts what
 * follows. The geometry goes through one store, saved and restored under the same key.
 */
#include "recovery/gui/app/MainChrome.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/app/ProductConfig.h"
#include "ui/FramelessWindow.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>

QSettings GeometryStore()
{
    // Each caller gets its own object on the same settings. QSettings objects in one process see
    // each other's changes at once, so a restore right after a save reads the new value.
    return QSettings(QStringLiteral("Corvane"), QStringLiteral("CorvaneBramkinGeometrySettings"));
}

namespace {

QString Text(const char* text)
{
    return QCoreApplication::translate("WindowParts", text);
}

} // namespace

ToolButtons MakeToolButtons(QWidget* strip)
{
    const QString labTitle = ConfigText(QStringLiteral("LabTitle"));
    // The initialisers must follow the member order of ToolButtons: preferences, tasks, help, lab.
    return {ToolButton(strip, Text("Preferences"), QStringLiteral("Settings"), true),
            ToolButton(strip, Text("Perform tasks with the selected item"), QStringLiteral("Resume"), true),
            ToolButton(strip, Text("Help"), QStringLiteral("Help"), false),
            ToolButton(strip, labTitle.isEmpty() ? Text("Corvane Laboratory Services") : labTitle,
                       QStringLiteral("Lab"), false)};
}

int PlaceToolButtons(QGridLayout* tools, int column, const ToolButtons& buttons)
{
    // Starting at column 0, the four buttons take columns 0, 2, 4 and 6 with gaps between them,
    // and 7 is returned; without help, lab moves up to 4 and the result is 5.
    tools->addWidget(buttons.preferences, 0, column++);
    tools->setColumnMinimumWidth(column++, 13);
    tools->addWidget(buttons.tasks, 0, column++);
    if (!App().bChineseLanguage) {
        tools->setColumnMinimumWidth(column++, 13);
        tools->addWidget(buttons.help, 0, column++);
    } else {
        // A button left out of the grid is still a child of the strip, so unless hidden it would
        // appear unplaced on it.
        buttons.help->hide();
    }
    if (ConfigFlag(QStringLiteral("LabService"))) {
        tools->setColumnMinimumWidth(column++, 13);
        tools->addWidget(buttons.lab, 0, column++);
    } else {
        buttons.lab->hide();
    }
    return column;
}

void SaveSharedGeometry(QMainWindow* window, bool withState)
{
    QSettings store = GeometryStore();
    store.setValue(QStringLiteral("geometry"), window->saveGeometry());
    if (withState)
        store.setValue(QStringLiteral("state"), window->saveState(0));
}

void RestoreSharedGeometry(QWidget* window)
{
    window->restoreGeometry(GeometryStore().value(QStringLiteral("geometry")).toByteArray());
}

void HandOver(QMainWindow* from, QWidget* to, bool withState)
{
    // Saved before hiding and restored before showing, so the new window appears at once where the
    // old one stood.
    SaveSharedGeometry(from, withState);
    from->hide();
    RestoreSharedGeometry(to);
    to->show();
}

namespace {

// The toolbar row: arrows at the left, the window's buttons and the tool
// buttons centred, the trailing widget and free room at the right.
QGridLayout* ToolbarRow(const WindowChrome& chrome, const ChromeLayout& layout)
{
    const bool lab = ConfigFlag(QStringLiteral("LabService"));
    QGridLayout* tools = BareGrid();
    int column = 0;
    if (chrome.back) {
        tools->setColumnMinimumWidth(column++, 10);
        tools->addWidget(chrome.back, 0, column++);
        tools->setColumnMinimumWidth(column++, 13);
        tools->addWidget(chrome.forward, 0, column++);
    }
    if (layout.leftBalance > 0)
        tools->setColumnMinimumWidth(column++, layout.leftBalance);
    // The equal stretch here and after the tool buttons centres the group in the spare width;
    // leftBalance and rightRoom are fixed widths outside it.
    tools->setColumnStretch(column++, 1);
    for (int i = 0; i < layout.views.size(); ++i) {
        tools->addWidget(layout.views[i], 0, column++);
        // A gap goes only between neighbours: three views take three button columns and two gaps.
        if (i + 1 < layout.views.size())
            tools->setColumnMinimumWidth(column++, 13);
    }
    // The lab button widens the group, so the gaps around it narrow.
    if (!layout.views.isEmpty())
        tools->setColumnMinimumWidth(column++, lab ? 18 : 36);
    column = PlaceToolButtons(tools, column, chrome.tools);
    if (!layout.views.isEmpty() && lab)
        tools->setColumnMinimumWidth(column++, 18);
    tools->setColumnStretch(column++, 1);
    if (layout.trailing) {
        // Reserves the trailing widget's width even while it is hidden, so the centred group does
        // not shift when it appears. The column number advances only with the next call.
        tools->setColumnMinimumWidth(column, layout.trailing->width());
        tools->addWidget(layout.trailing, 0, column++);
    }
    if (layout.rightRoom > 0)
        tools->setColumnMinimumWidth(column, layout.rightRoom);
    tools->setRowMinimumHeight(0, 37);
    return tools;
}

} // namespace

WindowChrome BuildChrome(QWidget* window, const ChromeSlots& calls, const ChromeLayout& layout)
{
    const TitleBar bar = BuildTitleBar(window, calls, layout.titleAlignment);
    WindowChrome chrome;
    chrome.minimize = bar.minimize;
    chrome.maximize = bar.maximize;
    chrome.close = bar.close;
    chrome.title = bar.title;

    // The strip owns the tool buttons, the hidden ones too.
    chrome.strip = new QLabel;
    if (layout.arrows) {
        chrome.back = ArrowToolButton(chrome.strip, Text("Back"), QStringLiteral("Back"));
        chrome.forward = ArrowToolButton(chrome.strip, Text("Forward"), QStringLiteral("Next"));
    }
    // Must come before ToolbarRow, which places these buttons; the strip is made earlier still
    // because it is their parent.
    chrome.tools = MakeToolButtons(chrome.strip);
    FillTitleStrip(chrome.strip, bar.row, ToolbarRow(chrome, layout));
    return chrome;
}

void SetChromeNoFocus(const WindowChrome& chrome)
{
    // The lab button is not in the list and keeps the focus policy it was made with.
    for (QWidget* w : std::initializer_list<QWidget*>{chrome.strip, chrome.tools.preferences, chrome.tools.tasks,
                                                      chrome.tools.help})
        w->setFocusPolicy(Qt::NoFocus);
}

void ShowChromeBusy(const WindowChrome& chrome, bool busy)
{
    const ToolButtons& tools = chrome.tools;
    for (QWidget* w : std::initializer_list<QWidget*>{tools.lab, tools.help})
        w->setEnabled(true);
    // Back is null in a window built without arrows.
    for (QWidget* w : std::initializer_list<QWidget*>{tools.preferences, tools.tasks, chrome.back})
        if (w)
            w->setEnabled(!busy);
    if (busy && chrome.forward)
        chrome.forward->setEnabled(false);
}

void ShowChromeRefreshing(const WindowChrome& chrome)
{
    const ToolButtons& tools = chrome.tools;
    for (QWidget* w : std::initializer_list<QWidget*>{tools.lab, tools.help, tools.preferences, tools.tasks})
        w->setEnabled(true);
}

WindowChrome SetUpChromedWindow(QMainWindow* window)
{
    window->setWindowFlags(Qt::FramelessWindowHint);
    window->setWindowTitle(Text("Corvane Bramkin Mac Data Recovery"));
    MoveCenter(window, 25);
    ChromeLayout layout;
    layout.rightRoom = 24 + 23;
    return BuildChrome(window, WindowSlots(window), layout);
}
