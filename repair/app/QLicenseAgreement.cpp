#include "repair/app/QLicenseAgreement.h"

#include "repair/app/DialogParts.h"
#include "ui/HostProgram.h"
#include "ui/ModalQuestion.h"

#include <QFile>
#include <QHBoxLayout>
#include <QTextStream>

namespace mendora {

QLicenseAgreement::QLicenseAgreement(QWidget* parent) : QDialog(parent)
{
    setupUi(this);
    DisagreeButton->setStyleSheet(PictureButtonStyle(QStringLiteral("Cont_Saving_normal.png")));
    AgreeButton->setStyleSheet(PictureButtonStyle(QStringLiteral("Create_Bootable_USB.png")));
    SeyLayout();
    setModal(true);
    setWindowFlags(Qt::FramelessWindowHint);
    CentreOverOwnerWhenShown(this);
    GetLicenseEntry();
}

void QLicenseAgreement::SeyLayout()
{
    auto* row = new QHBoxLayout(frame);
    row->setSpacing(30);
    row->addWidget(new QLabel(frame), 1);
    row->addWidget(AgreeButton);
    row->addWidget(DisagreeButton);
}

// A missing agreement file is not an error: the text area stays empty.
void QLicenseAgreement::GetLicenseEntry()
{
    QFile file(Host().ResourcesPath() + QStringLiteral("/Eula.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    AgreementTextEdit->setPlainText(QTextStream(&file).readAll());
}

bool UserAgreed(QLicenseAgreement& dialog)
{
    return RunModal(dialog) == QDialog::Accepted && dialog.AgreeButton->isChecked();
}

} // namespace mendora
