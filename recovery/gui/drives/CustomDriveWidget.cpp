/*
 * Builds one tile of the drive list and passes clicks on its picture and information buttons on as
 * signals carrying the tile's id. The constructor fixes the sizes first, since the tile height and
 * the grid rows are computed from them.
 */
#include "recovery/gui/drives/CustomDriveWidget.h"

#include "ui/FramelessWindow.h"
#include "recovery/gui/app/MainChrome.h"

#include <QGridLayout>
#include <QLineEdit>

CustomDriveWidget::CustomDriveWidget(QWidget* parent)
    : QWidget(parent)
    , m_pDriveButton(new CustomDriveButton)
    , m_pNameEdit(new QLineEdit)
    , m_pInfoButton(new QPushButton)
{
    m_pDriveButton->setFlat(true);
    m_pDriveButton->setFixedSize(147, 147);

    m_pInfoButton->setFlat(true);
    m_pInfoButton->setFixedSize(23, 23);
    m_pInfoButton->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/images/Resources/img_DriveInfo.png)}"
        "QPushButton::Hover{border-image: url(:/images/Resources/img_DriveInfo.png)}"
        "QPushButton::pressed{border-image: url(:/images/Resources/img_DriveInfo.png)}"
        "QPushButton::checked{border-image: url(:/images/Resources/img_DriveInfo.png)}"));

    m_pNameEdit->setReadOnly(true);
    m_pNameEdit->setFont(QFont(QStringLiteral("Helvetica Neue"), 14));
    m_pNameEdit->setFixedHeight(24);
    m_pNameEdit->setAlignment(Qt::AlignCenter);
    m_pNameEdit->setStyleSheet(QStringLiteral(
        "QLineEdit {background: rgb(96, 96, 109); selection-background-color: rgb(255, 255, 255); "
        "border-radius: 10px;color: #FFFFFF;}"));
    // Shows the name but takes neither input nor focus.
    m_pNameEdit->setEnabled(false);
    // The edit is disabled, so it is drawn with the disabled colour group; setting the roles in
    // all groups covers that one.
    QPalette palette = m_pNameEdit->palette();
    SetRoleInAllGroups(palette, QPalette::WindowText, QColor(255, 255, 255));
    SetRoleInAllGroups(palette, QPalette::ButtonText, QColor(255, 255, 255));
    m_pNameEdit->setPalette(palette);

    const int nameHeight = m_pNameEdit->height();
    const int infoHeight = m_pInfoButton->height();
    // With the sizes above this is 147 + 2 * (23 + 22) + 16 = 253, exactly the sum of the grid
    // rows: 53 + 147 + 3 + 24 + 3 + 23. The empty 53 on top equals what lies below the picture,
    // which centres it. Change these numbers together.
    setFixedHeight(m_pDriveButton->height() + 2 * ((nameHeight - 1) + (infoHeight - 1)) + 16);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setRowMinimumHeight(0, (nameHeight - 1) + (infoHeight - 1) + 8);
    grid->addWidget(m_pDriveButton, 1, 0, Qt::AlignCenter);
    grid->setRowMinimumHeight(2, 3);
    grid->addWidget(m_pNameEdit, 3, 0, Qt::AlignCenter);
    grid->setRowMinimumHeight(4, 3);
    grid->addWidget(m_pInfoButton, 5, 0, Qt::AlignCenter);
    // A hidden widget takes no room in a layout, so the row's minimum height keeps the tile steady
    // when the owner shows the button.
    grid->setRowMinimumHeight(5, infoHeight);
    m_pInfoButton->hide();

    connect(m_pDriveButton, &QPushButton::clicked, this, &CustomDriveWidget::OnCustomDriveClicked);
    connect(m_pInfoButton, &QPushButton::clicked, this, &CustomDriveWidget::OnCustomDriveInfoClicked);
}

void CustomDriveWidget::OnCustomDriveClicked()
{
    // The id is read at the click, so it may be set or changed after construction.
    emit OnItemClicked(DriveId());
}

void CustomDriveWidget::OnCustomDriveInfoClicked()
{
    emit OnInfoClicked(DriveId());
}
