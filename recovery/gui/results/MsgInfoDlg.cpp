#include "recovery/gui/results/MsgInfoDlg.h"

#include <QPixmap>

MsgInfoDlg::MsgInfoDlg(QWidget* parent)
    : Frameless<QDialog>(parent)
{
    setupUi(this);
    ImageLabel->setPixmap(QPixmap(QStringLiteral(":/images/Resources/img_ScanDone.png")));
    SetUpFramelessDialog(this, m_pTitleLabel, m_pBackgroundFrame, QString());
    setWindowTitle(tr("Corvane Bramkin Mac Data Recovery"));
    CloseButton->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/images/Resources/img_DeepScanBlank.png)}QPushButton:hover { border-image: "
        "url(:/images/Resources/img_DeepScanBlank.png)}QPushButton:pressed { border-image: "
        "url(:/images/Resources/img_DeepScanBlank.png);}"));
    // Nothing keeps a pointer to the message once it is shown.
    setAttribute(Qt::WA_DeleteOnClose);
}
