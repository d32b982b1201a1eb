#include "recovery/gui/app/AboutDlg.h"

#include "ui/DialogStyle.h"
#include "ui/LinkOpener.h"
#include "recovery/engine/app/ProductConfig.h"

#include <QSysInfo>

AboutDlg::AboutDlg(QWidget* parent)
    : Frameless<QDialog>(parent)
{
    ui.setupUi(this);
    SetAboutPixmap();
    GetSystemInfo();
    ConnectSignals();
    const QString copyright = ConfigText(QStringLiteral("AboutCopyrightText"));
    ui.CopyrightLabel->setText(copyright.isEmpty() ? tr("Copyright (c) Corvane. All rights reserved.") : copyright);
    ui.LicenseButton->setStyleSheet(ButtonStyle(QStringLiteral("img_NotActiveMedium.png")));
    ui.CloseButton->setStyleSheet(ButtonStyle(QStringLiteral("img_NotActiveSmall.png")));
    SetUpFramelessDialog(this, ui.m_pTitleLabel, ui.m_pBackgroundFrame, tr("About"));
}

void AboutDlg::SetAboutPixmap()
{
    ui.LabelPixmap->setPixmap(QPixmap(QStringLiteral(":/images/Resources/img_AboutPixmap.png")));
}

// The running system's name and release, as the OS reports them.
void AboutDlg::GetSystemInfo()
{
    ui.OSLabel->setText(QStringLiteral(": ") + QSysInfo::kernelType());
    ui.VersionLabel->setText(QStringLiteral(": ") + QSysInfo::productVersion());
}

void AboutDlg::ConnectSignals()
{
    QPushButton* support = ui.SupportBtn;
    support->setText(ConfigText(QStringLiteral("SupportName")));
    QPalette palette = support->palette();
    palette.setColor(QPalette::Active, QPalette::ButtonText, QColor(0, 0, 255));
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, QColor(0, 0, 255));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0, 0, 0));
    support->setPalette(palette);
    QFont font = support->font();
    font.setPointSize(14);
    font.setUnderline(true);
    support->setFont(font);
    support->setCursor(Qt::PointingHandCursor);
    support->setFlat(true);
    support->setStyleSheet(QStringLiteral("QPushButton:pressed{border:none;}"));
    connect(support, &QPushButton::clicked, this, &AboutDlg::OpenSupport);
    connect(ui.LicenseButton, &QPushButton::clicked, this, &AboutDlg::OpenLicense);
}

void AboutDlg::OpenSupport()
{
    OpenLink(QUrl(QStringLiteral("mailto:") + ConfigText(QStringLiteral("SupportLink"))));
}

void AboutDlg::OpenLicense()
{
    OpenLink(ResourceFileUrl(QStringLiteral("Eula.pdf")));
}

void AboutDlg::BrowseForAbout(const QString& link)
{
    OpenLink(QUrl::fromUserInput(link));
}
