#include "ui/WindowParts.h"

#include "ui/FramelessWindow.h"
#include "ui/HostProgram.h"
#include "ui/TitleButtons.h"
#include "ui/ToolButtonMenu.h"

#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QPushButton>

#include <utility>

void SetRoleColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour)
{
    QPalette palette = widget->palette();
    SetRoleInAllGroups(palette, role, colour);
    widget->setPalette(palette);
}

QLabel* Caption(const QString& text, int points)
{
    auto* label = new QLabel(text);
    label->setFont(QFont(QStringLiteral("Helvetica Neue"), points));
    SetRoleColour(label, QPalette::WindowText, kWhite);
    return label;
}

QGridLayout* BareGrid(QWidget* owner)
{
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
    window->setCentralWidget(frame);
    return frame;
}

namespace {

// The four pictures of a toolbar button; `pressed` names the pressed one's suffix.
QString PictureStates(const QString& name, const char* pressed)
{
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
    return StripButton(strip, QSize(24, 22), tooltip, PictureStates(picture, "Hover"));
}

QLabel* TitleButtonBox(WindowMinimizeButton* minimize, WindowMaximizeButton* maximize, WindowCloseButton* close)
{
    auto* box = new QLabel;
    box->setFixedSize(60, 30);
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
    for (const auto& [button, name] : named) {
        QObject::connect(button, &TitleButton::MouseEnter, box,
                         [=] { SetTitleButtonIcons(minimize, maximize, close, "Hover"); });
        QObject::connect(button, &TitleButton::MouseLeave, box,
                         [=] { SetTitleButtonIcons(minimize, maximize, close, ""); });
        QObject::connect(button, &TitleButton::MousePressed, box,
                         [button = button, name = name] { SetPressedTitleIcon(button, name); });
    }
    return box;
}

void SetTitleButtonIcons(QPushButton* minimize, QPushButton* maximize, QPushButton* close, const char* suffix)
{
    const QString name = QStringLiteral(":/images/TitleBar/img_%1%2.png");
    const QLatin1String state(suffix);
    minimize->setIcon(QIcon(name.arg(QLatin1String("Minimize"), state)));
    maximize->setIcon(QIcon(name.arg(QLatin1String("Maximize"), state)));
    close->setIcon(QIcon(name.arg(QLatin1String("Close"), state)));
}

void SetPressedTitleIcon(QPushButton* button, const char* name)
{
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
    SetRoleColour(label, QPalette::WindowText, Host().TitleTextColour());
    return label;
}

QGridLayout* TitleRow(QLabel* buttonBox, QLabel* title)
{
    auto* logo = new QLabel;
    logo->setFixedSize(16, 30);
    logo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    logo->setPixmap(QPixmap(QStringLiteral(":/images/Resources/img_SmallLogo.png")));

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

ToolButtonMenu* AttachMenu(QPushButton* button, QWidget* parent, const QList<QAction*>& actions)
{
    auto* menu = new ToolButtonMenu(button, parent);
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
    QGridLayout* grid = BareGrid(strip);
    grid->addLayout(titleRow, 0, 0);
    grid->addLayout(toolbarRow, 1, 0);
    // A label sizes itself by its picture; the two rows must win.
    grid->setSizeConstraint(QLayout::SetMinimumSize);
}

ChromeSlots WindowSlots(QWidget* window, std::function<void()> close)
{
    if (!close)
        close = [window] { window->close(); };
    return {[window] { window->showMinimized(); }, [window] { ToggleMaximized(window); }, std::move(close)};
}

TitleBar BuildTitleBar(QWidget* window, const ChromeSlots& calls, Qt::Alignment titleAlignment)
{
    TitleBar bar;
    bar.minimize = new WindowMinimizeButton;
    bar.maximize = new WindowMaximizeButton;
    bar.close = new WindowCloseButton;
    QLabel* buttonBox = TitleButtonBox(bar.minimize, bar.maximize, bar.close);
    QObject::connect(bar.minimize, &QPushButton::clicked, window, calls.minimize);
    QObject::connect(bar.maximize, &QPushButton::clicked, window, calls.maximize);
    QObject::connect(bar.close, &QPushButton::clicked, window, calls.close);
    bar.title = TitleText(Host().ProductTitle());
    bar.title->setAlignment(titleAlignment);
    bar.row = TitleRow(buttonBox, bar.title);
    return bar;
}
