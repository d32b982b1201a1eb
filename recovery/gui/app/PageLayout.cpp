#include "recovery/gui/app/PageLayout.h"

#include "ui/FramelessWindow.h"
#include "recovery/gui/app/MainChrome.h"

#include <QGridLayout>
#include <QLabel>
#include <QPalette>

QGridLayout* CentredRow(QWidget* widget)
{
    QGridLayout* row = BareGrid();
    row->setColumnStretch(0, 1);
    row->addWidget(widget, 0, 1);
    row->setColumnStretch(2, 1);
    return row;
}

QGridLayout* PageLabelGrid(QLabel*& label, QLayout* heading, bool darkBase)
{
    const QColor dark(96, 96, 109);
    label = new QLabel;
    label->setScaledContents(true);
    label->setAutoFillBackground(true);
    SetRoleColour(label, QPalette::Window, dark);
    if (darkBase)
        SetRoleColour(label, QPalette::Base, dark);
    QGridLayout* page = BareGrid(label);
    page->setRowMinimumHeight(0, 20);
    page->addLayout(heading, 1, 0);
    page->setRowMinimumHeight(2, 10);
    return page;
}

void SetListRowColours(QPalette& colours)
{
    colours.setColor(QPalette::Active, QPalette::Highlight, QColor(51, 153, 255));
    colours.setColor(QPalette::Inactive, QPalette::Highlight, QColor(51, 153, 255));
    SetRoleInAllGroups(colours, QPalette::Base, QColor(225, 225, 239));
    SetRoleInAllGroups(colours, QPalette::AlternateBase, QColor(206, 206, 223));
}
