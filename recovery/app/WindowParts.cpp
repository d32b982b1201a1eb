#include "recovery/app/WindowParts.h"

#include "recovery/app/FramelessWindow.h"
#include "recovery/app/GlobalApp.h"
#include "recovery/results/TitleButtons.h"

#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

QSettings GeometryStore()
{
    return QSettings(QStringLiteral("Corvane"), QStringLiteral("CorvaneBramkinGeometrySettings"));
}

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

QString ToolButtonStyle(const QString& name, bool hasMenu)
{
    QString style = QStringLiteral(
                        "QPushButton{border-image: url(:/images/ToolBar/img_%1.png)}"
                        "QPushButton:hover { border-image: url(:/images/ToolBar/img_%1Hover.png)}"
                        "QPushButton:pressed { border-image: url(:/images/ToolBar/img_%1Pressed.png);}"
                        "QPushButton:disabled { border-image: url(:/images/ToolBar/img_%1Disabled.png);}")
                        .arg(name);
    if (hasMenu)
        style += QStringLiteral("QPushButton::menu-indicator{image:none;}");
    return style;
}

QPushButton* ToolButton(QWidget* strip, const QString& tooltip, const QString& picture, bool hasMenu)
{
    auto* button = new QPushButton(strip);
    button->setFixedSize(40, 22);
    button->setToolTip(tooltip);
    button->setStyleSheet(ToolButtonStyle(picture, hasMenu));
    return button;
}

QLabel* TitleButtonBox(MinimizeButton* minimize, MaximizeButton* maximize, CloseTitleButton* close)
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

QLabel* TitleText(const QString& text)
{
    auto* label = new QLabel(text);
    label->setFixedHeight(30);
    label->setFont(QFont(QStringLiteral("Helvetica Neue"), 11));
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
