#include "repair/app/RebuildResultDialogs.h"

#include "repair/app/CaptionDrag.h"

namespace mendora {

RebuildResultDialog::RebuildResultDialog(QWidget* parent) : Frameless<QDialog>(parent, CaptionStrip(30)) {}

void RebuildResultDialog::Finish(QPushButton* okButton)
{
    setModal(true);
    setWindowFlags(Qt::FramelessWindowHint);
    okButton->setStyleSheet(QStringLiteral(
        "QPushButton{min-height: 24px;min-width: 91px; border-image: url(:/images/Verify.png)}"
        "QPushButton:hover { border-image: url(:/images/Verify.png)}"
        "QPushButton:pressed { border-image: url(:/images/Verify.png);}"
        "QPushButton:disabled { border-image: url(:/images/Verify.png);}"));
    connect(okButton, &QPushButton::clicked, this, &RebuildResultDialog::OnClose);
}

void RebuildResultDialog::OnClose()
{
    emit InitialSetting();
}

RebuildComplete::RebuildComplete(QWidget* parent) : RebuildResultDialog(parent)
{
    setupUi(this);
    Finish(OkButton);
}

RebuildFailed::RebuildFailed(QWidget* parent) : RebuildResultDialog(parent)
{
    setupUi(this);
    Finish(OkButton);
}

void RebuildFailed::SetMessage(const QString& text)
{
    QString paragraphs;
    for (const QString& line : text.split(QLatin1Char('\n')))
        paragraphs += QStringLiteral("<p>") + line.toHtmlEscaped() + QStringLiteral("</p>");
    label->setText(QStringLiteral("<html><body style=\"color:white; font-size:13pt;\"><p></p>") + paragraphs
                   + QStringLiteral("</body></html>"));
}

} // namespace mendora
