/*
 * Runs the laboratory offers: one dialog leads to the service page, the other is shown when a
 * window closes. Their links and part of their texts come from the product configuration.
 * MakeLabConsultOffer builds the closing offer, fills its text, runs it modally and writes the
 * user's choice back under the same key that governs it, so a ticked box silences the next offer.
 */
#include "recovery/gui/app/LabServiceDialogs.h"

#include "ui/DialogStyle.h"
#include "ui/LinkOpener.h"
#include "ui/ModalQuestion.h"
#include "recovery/engine/app/ProductConfig.h"

#include <QTextCursor>
#include <QUrl>

#include <memory>

namespace {

// A key without a value opens nothing, so a product configured without the link has a button that
// does nothing when clicked.
void OpenConfiguredLink(const QString& key)
{
    const QString link = ConfigText(key);
    if (!link.isEmpty())
        OpenLink(QUrl(link));
}

} // namespace

LabServiceDlg::LabServiceDlg(QWidget* parent)
    : Frameless<QDialog>(parent)
{
    ui.setupUi(this);
    m_pTitleText = SetUpFramelessDialog(this, ui.m_pTitleLabel, ui.m_pBackgroundFrame, tr("Corvane Laboratory Services"));
    // An empty value keeps the text that the form itself carries.
    const QString serviceText = ConfigText(QStringLiteral("LabServiceText"));
    if (!serviceText.isEmpty())
        ui.ServiceCountryLabel->setText(serviceText);
    setMouseTracking(true);
    ui.GoToLabButton->setStyleSheet(ButtonStyle(QStringLiteral("img_NotActiveMedium.png")));
    ui.PixmapLabel->setPixmap(QPixmap(QStringLiteral(":/images/Resources/img_BigLabService.png")));
    ui.CancelButton->setStyleSheet(ButtonStyle(QStringLiteral("img_NotActiveSmall.png")));
    connect(ui.GoToLabButton, &QPushButton::clicked, this, &LabServiceDlg::GoToLabServices);
}

void LabServiceDlg::GoToLabServices()
{
    OpenConfiguredLink(QStringLiteral("LabServiceLink"));
}

LabConsultDlg::LabConsultDlg(QWidget* parent)
    : Frameless<QDialog>(parent)
{
    ui.setupUi(this);
    m_pTitleText = SetUpFramelessDialog(this, ui.m_pTitleLabel, ui.m_pBackgroundFrame, QString());
    ui.checkBox->setStyleSheet(CheckBoxStyle());
    ui.CloseButton->setStyleSheet(ButtonStyle(QStringLiteral("img_NotActiveSmall.png")));
    ui.LearnMoreButton->setStyleSheet(ButtonStyle(QStringLiteral("img_NotActiveSmall.png")));
    connect(ui.LearnMoreButton, &QPushButton::clicked, this, &LabConsultDlg::OnLearnMore);
}

void LabConsultDlg::OnLearnMore()
{
    OpenConfiguredLink(QStringLiteral("LabConsultationLink"));
}

bool MakeLabConsultOffer(QWidget* parent, bool forData, const QStringList& paragraphs)
{
    const QString key = forData ? QStringLiteral("LabConsultationForData")
                                : QStringLiteral("LabConsultation");
    // True lets the window close; the flag is tested first, so no dialog is built for a silenced
    // offer.
    if (!ConfigFlag(key))
        return true;

    // The rest of the function works on the base type, whichever class is made.
    std::unique_ptr<LabConsultDlg> offer;
    if (forData)
        offer = std::make_unique<LabConsultDlgForData>(parent);
    else
        offer = std::make_unique<LabConsultDlg>(parent);
    LabConsultDlg& dialog = *offer;
    QTextEdit* text = dialog.ui.textEdit;
    text->clear();
    text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QTextCharFormat format;
    format.setFont(QFont(QStringLiteral("Helvetica Neue"), 13));
    QTextCursor cursor(text->document());
    cursor.movePosition(QTextCursor::Start);
    cursor.setCharFormat(format);
    for (const QString& paragraph : paragraphs) {
        cursor.insertText(paragraph, format);
        // Ends the paragraph's block, so the call-us line after the loop starts on its own line.
        cursor.insertBlock();
    }
    cursor.insertText(QCoreApplication::translate("LabConsultDlg", "Call Us: ")
                          + ConfigText(QStringLiteral("LabConsultationNo")),
                      format);

    // The box is read only after the dialog was accepted: unticked writes true and keeps the
    // offer, ticked writes false. Any other ending leaves the key as it was.
    if (RunModal(dialog) == QDialog::Accepted)
        SetConfigValue(key, !dialog.ui.checkBox->isChecked());
    return dialog.ui.CloseButton->isChecked();
}
