#include "recovery/gui/app/QLicenseAgreement.h"

#include "ui/DialogStyle.h"
#include "recovery/engine/app/GlobalApp.h"
#include "ui/ModalQuestion.h"

#include <QFile>
#include <QTextStream>

QLicenseAgreement::QLicenseAgreement(QWidget* parent)
    : Frameless<QDialog>(parent)
{
    ui.setupUi(this);
    GetLicenseEntry();
    SetUpFramelessDialog(this, ui.m_pTitleLabel, ui.m_pBackgroundFrame, tr("License Agreement"));
    ui.AgreeButton->setStyleSheet(ButtonStyle(QStringLiteral("img_ActiveMedium.png")));
    ui.DisagreeButton->setStyleSheet(ButtonStyle(QStringLiteral("img_NotActiveMedium.png")));
    ui.AgreementTextEdit->setStyleSheet(App().strScrollBarStyle);
    MoveCenter(this, 50);
}

// A missing agreement file is not an error: the text area stays empty.
void QLicenseAgreement::GetLicenseEntry()
{
    QFile file(App().strResourcesPath + QStringLiteral("/Eula.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    ui.AgreementTextEdit->setPlainText(QTextStream(&file).readAll());
}

bool UserAgreed(QLicenseAgreement& dialog)
{
    return RunModal(dialog) == QDialog::Accepted && dialog.ui.AgreeButton->isChecked();
}
