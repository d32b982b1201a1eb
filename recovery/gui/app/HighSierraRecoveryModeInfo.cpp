/*
 * Fills the generated form of the recovery-steps dialog and opens its links from the product
 * configuration, so the targets are changed there and not here.
 */
#include "recovery/gui/app/HighSierraRecoveryModeInfo.h"

#include "ui/DialogStyle.h"
#include "ui/LinkOpener.h"
#include "recovery/engine/app/ProductConfig.h"

#include <QUrl>

HighSierraRecoveryModeInfo::HighSierraRecoveryModeInfo(QWidget* parent)
    : Frameless<QDialog>(parent)
{
    ui.setupUi(this);
    ui.OkButton->setStyleSheet(ButtonStyle(QStringLiteral("img_Next.png")));
    ui.SupportLinkButton->setText(ConfigText(QStringLiteral("EmailToSupport")));
    const QString pressedStyle = QStringLiteral("QPushButton:pressed{border:none;}");
    ui.RecoveryModeButton->setStyleSheet(pressedStyle);
    ui.SupportLinkButton->setStyleSheet(pressedStyle);
    connect(ui.RecoveryModeButton, &QPushButton::clicked, this,
            &HighSierraRecoveryModeInfo::RecoveryModeStep);
    connect(ui.SupportLinkButton, &QPushButton::clicked, this,
            &HighSierraRecoveryModeInfo::EmailTechSupport);
    // Has to follow setupUi, which creates the title label and the background frame passed here.
    SetUpFramelessDialog(this, ui.m_pTitleLabel, ui.m_pBackgroundFrame, tr("Steps to recover data on macOS High Sierra"));
    ui.InfoLabelText_3->hide();
    ui.RecoveryModeButton->hide();
    MoveCenter(this, 25);
}

void HighSierraRecoveryModeInfo::RecoveryModeStep()
{
    OpenLink(QUrl(ConfigText(QStringLiteral("RecoveryModeLink"))));
}

void HighSierraRecoveryModeInfo::EmailTechSupport()
{
    // The configured value is a bare mail address, also shown as the button's caption, so the
    // scheme is put in front to turn it into a link.
    OpenLink(QUrl(QStringLiteral("mailto:") + ConfigText(QStringLiteral("EmailToSupport"))));
}
