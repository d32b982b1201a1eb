#include "recovery/update/QUpdateOffer.h"

#include "recovery/app/DialogStyle.h"
#include "recovery/update/QDownloadApp.h"
#include "recovery/update/UpdateProtocol.h"

#include <QFile>

QString QUpdateOffer::GetVersion()
{
    QFile file(VersionTxtPath());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray line = file.readLine(4096);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

void QUpdateOffer::SetUp(QLabel* titleStrip, QFrame* body, QTextEdit* details, QPushButton* update, QPushButton* cancel)
{
    connect(update, &QPushButton::clicked, this, &QUpdateOffer::DownloadApp);
    connect(cancel, &QPushButton::clicked, this, &QUpdateOffer::CancelDownload);
    details->append(tr("New version details: \n") + tr("Update: Corvane Bramkin Mac Data Recovery ") + GetVersion()
                    + QLatin1Char('\n'));
    SetUpFramelessDialog(this, titleStrip, body, QString());
    update->setStyleSheet(ButtonStyle(QStringLiteral("img_ActiveSmall.png")));
    cancel->setStyleSheet(ButtonStyle(QStringLiteral("img_NotActiveSmall.png")));
    MoveCenter(this, 50);
}

void QUpdateOffer::DownloadApp()
{
    m_pDownload = new QDownloadApp(this);
    hide();
    m_pDownload->show();
}

void QUpdateOffer::CancelDownload()
{
    QFile::remove(VersionTxtPath());
    hide();
}

QShowUpdate::QShowUpdate(QWidget* parent) : QUpdateOffer(parent)
{
    Ui_ShowUpdateAvail::setupUi(this);
    SetUp(m_pTitleLabel, m_pBackgroundFrame, textEdit, UpdateButton, CancelButton);
}

QMajorUpdate::QMajorUpdate(QWidget* parent) : QUpdateOffer(parent)
{
    Ui_ShowMajorVerAvail::setupUi(this);
    SetUp(m_pTitleLabel, m_pBackgroundFrame, textEdit, UpdateButton, CancelButton);
}
