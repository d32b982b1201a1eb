#include "recovery/image/ImagingChrome.h"

#include "recovery/app/GlobalApp.h"
#include "recovery/app/WindowParts.h"
#include "recovery/results/TitleButtons.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

ImagingChrome BuildImagingChrome()
{
    ImagingChrome c;
    c.minimize = new MinimizeButton;
    c.maximize = new MaximizeButton;
    c.close = new CloseTitleButton;
    QLabel* buttonBox = TitleButtonBox(c.minimize, c.maximize, c.close);
    c.titleText = TitleText(App().strProductTitle);
    c.titleText->setAlignment(Qt::AlignCenter);
    QGridLayout* top = TitleRow(buttonBox, c.titleText);

    c.titleStrip = new QLabel;
    c.back = ArrowToolButton(c.titleStrip, QCoreApplication::translate("CreateImage", "Back"), QStringLiteral("Back"));
    c.forward = ArrowToolButton(c.titleStrip, QCoreApplication::translate("CreateImage", "Forward"),
                                QStringLiteral("Next"));
    const ToolButtons buttons = MakeToolButtons(c.titleStrip);
    c.preferences = buttons.preferences;
    c.tasks = buttons.tasks;
    c.help = buttons.help;
    c.lab = buttons.lab;

    QGridLayout* tools = BareGrid();
    int column = 0;
    tools->setColumnMinimumWidth(column++, 10);
    tools->addWidget(c.back, 0, column++);
    tools->setColumnMinimumWidth(column++, 13);
    tools->addWidget(c.forward, 0, column++);
    tools->setColumnStretch(column++, 1);
    column = PlaceToolButtons(tools, column, buttons);
    tools->setColumnStretch(column++, 1);
    tools->setColumnMinimumWidth(column, c.back->width() + 23);
    tools->setRowMinimumHeight(0, 37);
    FillTitleStrip(c.titleStrip, top, tools);
    return c;
}
