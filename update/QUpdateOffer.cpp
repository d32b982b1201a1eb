/*
 * Shows a found update and lets the user take or decline it. Both dialogs build their own form and
 * then pass its widgets to the shared SetUp, which fills, names and connects them. The version
 * shown comes from the version file's copy on disk, which is removed on cancelling or when the
 * download starts.
 */
#include "update/QUpdateOffer.h"

#include "ui/DialogStyle.h"
#include "update/QDownloadApp.h"
#include "update/UpdateProtocol.h"

#include <QFile>

namespace {

// The product title that the forms carry; another product puts its own title there.
const QString kFormTitle = QStringLiteral("Corvane Bramkin Mac Data Recovery");

// Works on the labels that exist at the time of the call, so it has to come after setupUi. Text
// around the title is kept.
void NameProduct(QWidget* dialog, const QString& title)
{
    if (title == kFormTitle)
        return;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        if (label->text().contains(kFormTitle))
            label->setText(label->text().replace(kFormTitle, title));
}

} // namespace

QString QUpdateOffer::GetVersion() const
{
    QFile file(VersionTxtPath(m_product));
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
    details->append(tr("New version details: \n") + tr("Update: %1 ").arg(m_product.title) + GetVersion()
                    + QLatin1Char('\n'));
    SetUpFramelessDialog(this, titleStrip, body, QString());
    setWindowTitle(m_product.title);
    NameProduct(this, m_product.title);
    update->setStyleSheet(ButtonStyle(QStringLiteral("img_ActiveSmall.png")));
    cancel->setStyleSheet(ButtonStyle(QStringLiteral("img_NotActiveSmall.png")));
    MoveCenter(this, 50);
}

void QUpdateOffer::DownloadApp()
{
    // The download dialog is a child of this one, so the offer is only hidden; deleting it would
    // take the running download with it.
    m_pDownload = new QDownloadApp(this, m_product);
    hide();
    m_pDownload->show();
}

void QUpdateOffer::CancelDownload()
{
    QFile::remove(VersionTxtPath(m_product));
    hide();
}

QShowUpdate::QShowUpdate(QWidget* parent, const UpdateProduct& product) : QUpdateOffer(parent, product)
{
    Ui_ShowUpdateAvail::setupUi(this);
    SetUp(m_pTitleLabel, m_pBackgroundFrame, textEdit, UpdateButton, CancelButton);
}

QMajorUpdate::QMajorUpdate(QWidget* parent, const UpdateProduct& product) : QUpdateOffer(parent, product)
{
    Ui_ShowMajorVerAvail::setupUi(this);
    SetUp(m_pTitleLabel, m_pBackgroundFrame, textEdit, UpdateButton, CancelButton);
}
