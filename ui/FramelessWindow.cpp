#include "ui/FramelessWindow.h"

#include "ui/HostProgram.h"

#include <QFont>
#include <QGridLayout>
#include <QGuiApplication>
#include <QPalette>
#include <QPixmap>
#include <QScreen>

bool dragged = false;

void SetRoleInAllGroups(QPalette& palette, QPalette::ColorRole role, const QColor& colour)
{
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, role, colour);
}

QLabel* CreateTitlebarLayout(QLabel* titleStrip, const QString& title)
{
    auto* label = new QLabel(title);
    label->setFixedHeight(30);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    label->setFont(QFont(QStringLiteral("Helvetica Neue"), 12));
    QPalette palette = label->palette();
    SetRoleInAllGroups(palette, QPalette::WindowText, Host().TitleTextColour());
    label->setPalette(palette);

    auto* layout = new QGridLayout;
    layout->setColumnStretch(0, 1);
    layout->addWidget(label, 0, 1);
    layout->setColumnStretch(2, 1);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    titleStrip->setPixmap(QPixmap(QStringLiteral(":/images/TitleBar/img_TitleBarStrip.png")));
    titleStrip->setScaledContents(true);
    titleStrip->setLayout(layout);
    return label;
}

void CreateCentralLayout(QFrame* body)
{
    body->setAutoFillBackground(true);
    QPalette palette = body->palette();
    const QColor bodyColour(96, 96, 109, 255);
    SetRoleInAllGroups(palette, QPalette::Base, bodyColour);
    SetRoleInAllGroups(palette, QPalette::Window, bodyColour);
    body->setPalette(palette);
}

void MoveCenter(QWidget* window, int offset)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect desktop = screen->virtualGeometry();
    window->move((desktop.width() - window->width()) / 2,
                 (desktop.height() - window->height()) / 2 - offset);
}

QLabel* SetUpFramelessDialog(QWidget* dialog, QLabel* titleStrip, QFrame* body, const QString& title)
{
    dialog->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    dialog->setWindowTitle(Host().WindowTitle());
    CreateCentralLayout(body);
    return CreateTitlebarLayout(titleStrip, title);
}
