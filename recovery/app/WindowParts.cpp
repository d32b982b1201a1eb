/*
 * Builds the title row, toolbar and central frame that the main windows share, and carries
 * geometry from one window to the next. BuildChrome() creates the buttons, connects them to the
 * given callbacks and nests two grids in one strip, which the caller then places, for instance
 * with SetCentralFrame(). Parts created without a parent gain one when their grid is attached to a
 * widget, so ownership follows the layout. Geometry travels through a settings store: the leaving
 * window saves it and the arriving one restores it before it is shown.
 */
#include "recovery/app/WindowParts.h"

#include "recovery/app/FramelessWindow.h"
#include "recovery/app/GlobalApp.h"
#include "recovery/app/PopupMenu.h"
#include "recovery/app/ProductConfig.h"
#include "recovery/results/TitleButtons.h"

#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QPushButton>

#include <utility>

// Saving and restoring must open the same store, so both go through here. Changing either name
// would leave the geometry saved so far unread.
QSettings GeometryStore()
{
    return QSettings(QStringLiteral("Corvane"), QStringLiteral("CorvaneBramkinGeometrySettings"));
}

void SetRoleColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour)
{
    // This is a copy, so the change takes effect only through setPalette() below.
    QPalette palette = widget->palette();
    SetRoleInAllGroups(palette, role, colour);
    widget->setPalette(palette);
}

// The label has no parent; the layout or widget it is placed in takes it over.
QLabel* Caption(const QString& text, int points)
{
    auto* label = new QLabel(text);
    label->setFont(QFont(QStringLiteral("Helvetica Neue"), points));
    SetRoleColour(label, QPalette::WindowText, kWhite);
    return label;
}

QGridLayout* BareGrid(QWidget* owner)
{
    // With an owner the grid becomes that widget's layout, and a widget can hold only one. Without
    // an owner the grid stays parentless until addLayout() puts it into another.
    auto* grid = new QGridLayout(owner);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    return grid;
}

QFrame* SetCentralFrame(QMainWindow* window, QWidget* titleBar, QWidget* page)
{
    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::NoFrame);
    frame->setFrameShadow(QFrame::Plain);
    SetRoleColour(frame, QPalette::WindowText, QColor(37, 37, 57));
    QGridLayout* grid = BareGrid(frame);
    grid->addWidget(titleBar, 0, 0);
    grid->addWidget(page, 1, 0);
    // The window takes ownership of the frame, and through the grid the frame owns the title bar
    // and the page. A central widget set earlier is deleted.
    window->setCentralWidget(frame);
    return frame;
}

namespace {

QString Text(const char* text)
{
    // The context must match the one in the translation files; a text without a translation comes
    // back unchanged.
    return QCoreApplication::translate("WindowParts", text);
}

// The four pictures of a toolbar button; `pressed` names the pressed one's suffix.
QString PictureStates(const QString& name, const char* pressed)
{
    // A pressed button is usually hovered as well, and among equally specific rules the later one
    // wins, so the pressed rule has to follow the hover rule. "Settings" with "Pressed" gives
    // img_Settings, img_SettingsHover, img_SettingsPressed and img_SettingsDisabled.
    return QStringLiteral("QPushButton{border-image: url(:/images/ToolBar/img_%1.png)}"
                          "QPushButton:hover { border-image: url(:/images/ToolBar/img_%1Hover.png)}"
                          "QPushButton:pressed { border-image: url(:/images/ToolBar/img_%1%2.png);}"
                          "QPushButton:disabled { border-image: url(:/images/ToolBar/img_%1Disabled.png);}")
        .arg(name, QLatin1String(pressed));
}

QPushButton* StripButton(QWidget* strip, const QSize& size, const QString& tooltip, const QString& style)
{
    auto* button = new QPushButton(strip);
    button->setFixedSize(size);
    button->setToolTip(tooltip);
    button->setStyleSheet(style);
    return button;
}

} // namespace

QString ToolButtonStyle(const QString& name, bool hasMenu)
{
    QString style = PictureStates(name, "Pressed");
    // Qt draws a small arrow on a button that has a menu; this rule removes it from the picture.
    if (hasMenu)
        style += QStringLiteral("QPushButton::menu-indicator{image:none;}");
    return style;
}

QPushButton* ToolButton(QWidget* strip, const QString& tooltip, const QString& picture, bool hasMenu)
{
    return StripButton(strip, QSize(40, 22), tooltip, ToolButtonStyle(picture, hasMenu));
}

QPushButton* ArrowToolButton(QWidget* strip, const QString& tooltip, const QString& picture)
{
    // Passing "Hover" as the pressed suffix means that no separate pressed picture is looked up
    // for the arrows.
    return StripButton(strip, QSize(24, 22), tooltip, PictureStates(picture, "Hover"));
}

QLabel* TitleButtonBox(MinimizeButton* minimize, MaximizeButton* maximize, CloseTitleButton* close)
{
    auto* box = new QLabel;
    box->setFixedSize(60, 30);
    // The three classes differ, so the casts give the list one common element type.
    for (QPushButton* button : {static_cast<QPushButton*>(minimize), static_cast<QPushButton*>(maximize),
                                static_cast<QPushButton*>(close)})
        button->setFixedSize(12, 12);
    SetTitleButtonIcons(minimize, maximize, close, "");
    QGridLayout* grid = BareGrid(box);
    grid->addWidget(close, 0, 0, Qt::AlignCenter);
    grid->addWidget(minimize, 0, 1, Qt::AlignCenter);
    grid->addWidget(maximize, 0, 2, Qt::AlignCenter);
    // One rule for every main window: entering or leaving any button shows all
    // three hovered or plain, pressing one shows that one pressed.
    const std::pair<TitleButton*, const char*> named[] = {
        {minimize, "Minimize"}, {maximize, "Maximize"}, {close, "Close"}};
    // The box is the context object of these connections, so they end when it is destroyed. The
    // names are string literals and outlive the loop, which lets the handlers keep the bare
    // pointers.
    for (const auto& [button, name] : named) {
        QObject::connect(button, &TitleButton::MouseEnter, box,
                         [=] { SetTitleButtonIcons(minimize, maximize, close, "Hover"); });
        QObject::connect(button, &TitleButton::MouseLeave, box,
                         [=] { SetTitleButtonIcons(minimize, maximize, close, ""); });
        // The button and its name are captured by explicit copies because C++17 does not allow a
        // lambda to capture structured bindings implicitly.
        QObject::connect(button, &TitleButton::MousePressed, box,
                         [button = button, name = name] { SetPressedTitleIcon(button, name); });
    }
    return box;
}

void SetTitleButtonIcons(QPushButton* minimize, QPushButton* maximize, QPushButton* close, const char* suffix)
{
    // Both markers are filled in one call: "Close" with "Hover" gives img_CloseHover.png, and with
    // an empty suffix img_Close.png.
    const QString name = QStringLiteral(":/images/TitleBar/img_%1%2.png");
    const QLatin1String state(suffix);
    minimize->setIcon(QIcon(name.arg(QLatin1String("Minimize"), state)));
    maximize->setIcon(QIcon(name.arg(QLatin1String("Maximize"), state)));
    close->setIcon(QIcon(name.arg(QLatin1String("Close"), state)));
}

void SetPressedTitleIcon(QPushButton* button, const char* name)
{
    // The other two buttons keep their pictures. The handlers in TitleButtonBox() replace this one
    // at the next enter or leave signal.
    button->setIcon(QIcon(QStringLiteral(":/images/TitleBar/img_%1Pressed.png").arg(QLatin1String(name))));
}

void ToggleMaximized(QWidget* window)
{
    if (window->isMaximized())
        window->showNormal();
    else
        window->showMaximized();
}

QLabel* TitleText(const QString& text)
{
    auto* label = new QLabel(text);
    label->setFixedHeight(30);
    label->setFont(QFont(QStringLiteral("Helvetica Neue"), 11));
    // The colour is read once, while the label is built; a later change in GlobalApp does not
    // reach it.
    const auto& rgb = App().titleTextColor;
    SetRoleColour(label, QPalette::WindowText, QColor(rgb[0], rgb[1], rgb[2]));
    return label;
}

QGridLayout* TitleRow(QLabel* buttonBox, QLabel* title)
{
    auto* logo = new QLabel;
    logo->setFixedSize(16, 30);
    logo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    logo->setPixmap(QPixmap(QStringLiteral(":/images/Resources/img_SmallLogo.png")));

    // Columns 2 and 6 share the spare width equally. The 66 pixels in column 7 match the 6-pixel
    // margin plus the 60-pixel button box at the left, so the logo and title are centred in the
    // whole row.
    QGridLayout* row = BareGrid();
    row->setColumnMinimumWidth(0, 6);
    row->addWidget(buttonBox, 0, 1);
    row->setColumnStretch(2, 1);
    row->addWidget(logo, 0, 3);
    row->setColumnMinimumWidth(4, 5);
    row->addWidget(title, 0, 5);
    row->setColumnStretch(6, 1);
    row->setColumnMinimumWidth(7, 66);
    return row;
}

ToolButtons MakeToolButtons(QWidget* strip)
{
    const QString labTitle = ConfigText(QStringLiteral("LabTitle"));
    // The values must follow the field order of ToolButtons, since they are assigned by position.
    // The first two hide the menu arrow because they are to carry menus.
    return {ToolButton(strip, Text("Preferences"), QStringLiteral("Settings"), true),
            ToolButton(strip, Text("Perform tasks with the selected item"), QStringLiteral("Resume"), true),
            ToolButton(strip, Text("Help"), QStringLiteral("Help"), false),
            ToolButton(strip, labTitle.isEmpty() ? Text("Corvane Laboratory Services") : labTitle,
                       QStringLiteral("Lab"), false)};
}

// Buttons and gaps each take a column. Starting at 5, all four buttons fill columns 5 to 11 and
// the result is 12; without help and lab the result is 8.
int PlaceToolButtons(QGridLayout* tools, int column, const ToolButtons& buttons)
{
    tools->addWidget(buttons.preferences, 0, column++);
    tools->setColumnMinimumWidth(column++, 13);
    tools->addWidget(buttons.tasks, 0, column++);
    if (!App().bChineseLanguage) {
        tools->setColumnMinimumWidth(column++, 13);
        tools->addWidget(buttons.help, 0, column++);
    } else {
        // The button is still a child of the strip, so without this it would appear there outside
        // the grid as soon as the strip is shown. The same holds for the lab button below.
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
    // Without withState the entry keeps whatever an earlier call stored; RestoreSharedGeometry()
    // reads only the geometry.
    if (withState)
        store.setValue(QStringLiteral("state"), window->saveState(0));
}

void RestoreSharedGeometry(QWidget* window)
{
    // With nothing stored yet the byte array is empty; restoreGeometry() then fails and the window
    // keeps the geometry it has.
    window->restoreGeometry(GeometryStore().value(QStringLiteral("geometry")).toByteArray());
}

void HandOver(QMainWindow* from, QWidget* to, bool withState)
{
    // Saving comes before hiding and restoring before showing, so the new window opens in the old
    // one's place and does not jump there afterwards.
    SaveSharedGeometry(from, withState);
    from->hide();
    RestoreSharedGeometry(to);
    to->show();
}

PopupMenu* AttachMenu(QPushButton* button, QWidget* parent, const QList<QAction*>& actions)
{
    // The menu belongs to `parent`, because setMenu() does not transfer ownership to the button.
    // The actions are not taken over either and must be kept alive by their owner.
    auto* menu = new PopupMenu(button, parent);
    menu->setFont(QFont(QStringLiteral("Helvetica Neue"), 12));
    for (QAction* action : actions) {
        if (action)
            menu->addAction(action);
        else
            menu->addSeparator();
    }
    button->setMenu(menu);
    return menu;
}

void FillTitleStrip(QLabel* strip, QGridLayout* titleRow, QGridLayout* toolbarRow)
{
    strip->setPixmap(QPixmap(QStringLiteral(":/images/TitleBar/img_TitleBarStrip.png")));
    strip->setScaledContents(true);
    // The strip must not have a layout yet. Attaching the two rows also makes the strip the parent
    // of the widgets in them.
    QGridLayout* grid = BareGrid(strip);
    grid->addLayout(titleRow, 0, 0);
    grid->addLayout(toolbarRow, 1, 0);
    // A label sizes itself by its picture; the two rows must win.
    grid->setSizeConstraint(QLayout::SetMinimumSize);
}

namespace {

// The toolbar row: arrows at the left, the window's buttons and the tool
// buttons centred, the trailing widget and free room at the right.
QGridLayout* ToolbarRow(const WindowChrome& chrome, const ChromeLayout& layout)
{
    // The same flag decides in PlaceToolButtons() whether the lab button is placed, so the gaps
    // here agree with the buttons there.
    const bool lab = ConfigFlag(QStringLiteral("LabService"));
    QGridLayout* tools = BareGrid();
    // `column` is the next free column; spacers use one too. With arrows, no balance and no views,
    // columns 0 to 3 hold the arrow end, 4 is the left stretch and the tool buttons start at 5.
    int column = 0;
    // BuildChrome() creates both arrows or neither, so testing one is enough.
    if (chrome.back) {
        tools->setColumnMinimumWidth(column++, 10);
        tools->addWidget(chrome.back, 0, column++);
        tools->setColumnMinimumWidth(column++, 13);
        tools->addWidget(chrome.forward, 0, column++);
    }
    if (layout.leftBalance > 0)
        tools->setColumnMinimumWidth(column++, layout.leftBalance);
    // This column and the one after the tool buttons have equal stretch, so the group is centred
    // between whatever fills the two ends.
    tools->setColumnStretch(column++, 1);
    // Gaps go only between the views: three views take five columns, two of them spacers.
    for (int i = 0; i < layout.views.size(); ++i) {
        tools->addWidget(layout.views[i], 0, column++);
        if (i + 1 < layout.views.size())
            tools->setColumnMinimumWidth(column++, 13);
    }
    // The lab button widens the group, so the gaps around it narrow.
    if (!layout.views.isEmpty())
        tools->setColumnMinimumWidth(column++, lab ? 18 : 36);
    column = PlaceToolButtons(tools, column, chrome.tools);
    // With the lab button the 36 pixels are split into 18 before the tool buttons and 18 after
    // them; without it all 36 come before.
    if (!layout.views.isEmpty() && lab)
        tools->setColumnMinimumWidth(column++, 18);
    tools->setColumnStretch(column++, 1);
    if (layout.trailing) {
        // The width is read now, so the trailing widget must already have its final size. The
        // minimum keeps the column's room even while the widget is hidden.
        tools->setColumnMinimumWidth(column, layout.trailing->width());
        tools->addWidget(layout.trailing, 0, column++);
    }
    // Nothing follows this column, so the counter need not advance.
    if (layout.rightRoom > 0)
        tools->setColumnMinimumWidth(column, layout.rightRoom);
    tools->setRowMinimumHeight(0, 37);
    return tools;
}

} // namespace

WindowChrome BuildChrome(QWidget* window, const ChromeSlots& calls, const ChromeLayout& layout)
{
    WindowChrome chrome;
    chrome.minimize = new MinimizeButton;
    chrome.maximize = new MaximizeButton;
    chrome.close = new CloseTitleButton;
    QLabel* buttonBox = TitleButtonBox(chrome.minimize, chrome.maximize, chrome.close);
    // `window` is the context object, so the connections end with it. The three callbacks must not
    // be empty, since calling an empty std::function throws; WindowSlots() fills them all.
    QObject::connect(chrome.minimize, &QPushButton::clicked, window, calls.minimize);
    QObject::connect(chrome.maximize, &QPushButton::clicked, window, calls.maximize);
    QObject::connect(chrome.close, &QPushButton::clicked, window, calls.close);

    chrome.title = TitleText(App().strProductTitle);
    chrome.title->setAlignment(layout.titleAlignment);
    QGridLayout* top = TitleRow(buttonBox, chrome.title);

    // The strip owns the tool buttons, the hidden ones too.
    chrome.strip = new QLabel;
    if (layout.arrows) {
        chrome.back = ArrowToolButton(chrome.strip, Text("Back"), QStringLiteral("Back"));
        chrome.forward = ArrowToolButton(chrome.strip, Text("Forward"), QStringLiteral("Next"));
    }
    chrome.tools = MakeToolButtons(chrome.strip);
    // ToolbarRow() reads the arrows and tool buttons from `chrome`, so both must be set before
    // this call.
    FillTitleStrip(chrome.strip, top, ToolbarRow(chrome, layout));
    return chrome;
}

void SetChromeNoFocus(const WindowChrome& chrome)
{
    // The element type is spelled out because the list mixes a label with buttons.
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

ChromeSlots WindowSlots(QWidget* window, std::function<void()> close)
{
    // An empty function stands for the plain close, so the returned slots can all be called.
    if (!close)
        close = [window] { window->close(); };
    // The lambdas hold the bare window pointer and must not be called after the window is gone;
    // BuildChrome() ensures that when it is given the same window.
    return {[window] { window->showMinimized(); }, [window] { ToggleMaximized(window); }, std::move(close)};
}

WindowChrome SetUpChromedWindow(QMainWindow* window)
{
    // Changing the flags hides a window that is already visible, so this belongs before the first
    // show().
    window->setWindowFlags(Qt::FramelessWindowHint);
    window->setWindowTitle(Text("Corvane Bramkin Mac Data Recovery"));
    MoveCenter(window, 25);
    ChromeLayout layout;
    layout.rightRoom = 24 + 23;
    // The strip is not placed in the window here; the caller does that with the returned parts.
    return BuildChrome(window, WindowSlots(window), layout);
}
