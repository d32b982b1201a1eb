#include "repair/app/MainWindowWidgt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace mendora {

namespace {

QString TaskStyle(const QString& font, int width, int height, const QString& normal, const QString& hover)
{
    return QStringLiteral("QPushButton{color: white;font: %1;min-height: %2px;min-width: %3px; "
                          "border-image: url(:/images/%4);}QPushButton:hover { border-image: url(:/images/%5);}"
                          "QPushButton:pressed { border-image:url(:/images/%4);}"
                          "QPushButton:disabled { border-image:url(:/images/%4);}")
        .arg(font).arg(height).arg(width).arg(normal, hover);
}

template <class Button>
Button* MakeTask(QWidget* page, const QString& text, QSize size, const QString& style)
{
    auto* button = new Button(page);
    button->setFont(QFont(QStringLiteral("Helvetica Neue")));
    button->setText(text);
    button->setStyleSheet(style);
    button->setFixedSize(size);
    return button;
}

QLabel* Spacer()
{
    return new QLabel();
}

} // namespace

MainWindowWidgt::MainWindowWidgt(QWidget* parent)
    : QWidget(parent)
{
    ui.setupUi(this);
    OnInIt();
    SetLayout();
}

void MainWindowWidgt::OnInIt()
{
    m_pRebuildButton = MakeTask<RebuildCustomButton>(
        this, tr("Select Volume to Repair"), {581, 95},
        TaskStyle(QStringLiteral("30px "), 581, 95, QStringLiteral("img_MendoraNormal"),
                  QStringLiteral("Select_Volume_Repair_H.png")));
    // The permissions button shares the journaling button's hover picture.
    m_pPermissionsButton = MakeTask<PermissionsCustomButton>(
        this, tr("Disk Permissions"), {286, 60},
        TaskStyle(QStringLiteral("18px"), 286, 60, QStringLiteral("img_VolumePermissionNormal.png"),
                  QStringLiteral("Volume_Journaling_H.png")));
    m_pJournalingButton = MakeTask<JournalingCustomButton>(
        this, tr("Volume Journaling"), {286, 60},
        TaskStyle(QStringLiteral("18px"), 286, 60, QStringLiteral("img_VolumeJournalingNormal.png"),
                  QStringLiteral("Volume_Journaling_H.png")));
}

void MainWindowWidgt::SetLayout()
{
    ui.label_2->setFixedHeight(3);

    auto* logoRow = new QHBoxLayout();
    logoRow->addWidget(ui.lbl_VolumeLogo);
    auto* repairRow = new QHBoxLayout();
    repairRow->addWidget(Spacer(), 1);
    repairRow->addWidget(m_pRebuildButton, 1);
    repairRow->addWidget(Spacer(), 1);
    auto* smallRow = new QHBoxLayout();
    smallRow->addWidget(Spacer(), 1);
    smallRow->addWidget(m_pPermissionsButton);
    smallRow->addWidget(m_pJournalingButton);
    smallRow->addWidget(Spacer(), 1);
    auto* lineRow = new QHBoxLayout();
    lineRow->addWidget(Spacer(), 1);
    lineRow->addWidget(ui.label_2);
    lineRow->addWidget(Spacer(), 1);

    auto* centre = new QVBoxLayout();
    centre->addWidget(Spacer());
    centre->addLayout(repairRow);
    centre->addLayout(smallRow);
    centre->addWidget(Spacer());
    centre->addLayout(lineRow);

    auto* column = new QVBoxLayout(ui.MainnWindowWgt);
    column->addWidget(Spacer());
    column->addLayout(logoRow);
    column->addLayout(centre);
    column->addWidget(Spacer());
    ui.MainnWindowWgt->setMinimumHeight(575);

    auto* page = new QHBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(ui.MainnWindowWgt);
}

} // namespace mendora
