/*
 * Builds the program's message, question, passphrase and progress dialogs and reads the user's
 * answers from them. Each constructor fills its form, styles the buttons and then hands the title
 * label and background to SetUpFramelessDialog. The asking functions run a dialog modally and
 * afterwards look at which button is checked, so an answer needs both an accepted dialog and a
 * checked button. The progress dialogs instead have their animation started and stopped by the
 * caller. SetParagraphs stands apart and fills a text area with formatted paragraphs.
 */
#include "recovery/gui/app/MessageDialogs.h"

#include "ui/ModalQuestion.h"
#include "ui/PathText.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QSettings>
#include <QTextCursor>
#include <QTextEdit>

namespace {

// A button row laid out from the right: an empty stretching column 0, the buttons,
// then a 10-pixel end column. Hidden buttons take no room.
void LayOutButtonRow(QFrame* row, const QList<QPushButton*>& buttons, int spacing)
{
    // The layout installs itself on the row and is owned by it, so the row must not have a layout
    // already.
    auto* layout = new QGridLayout(row);
    layout->setColumnStretch(0, 1);
    int column = 1;
    for (QPushButton* button : buttons)
        layout->addWidget(button, 0, column++);
    // After the loop column is one past the last button: four buttons take columns 1 to 4 and the
    // end column is 5.
    layout->setColumnMinimumWidth(column, 10);
    layout->setColumnStretch(column, 0);
    // This right margin adds to the end column, keeping the last button at least 20 pixels from
    // the row's edge.
    layout->setContentsMargins(0, 0, 10, 0);
    layout->setSpacing(spacing);
}

} // namespace

ExtendedMessageDlg::ExtendedMessageDlg(int type, QWidget* parent)
    : Frameless<QDialog>(parent)
{
    // setupUi creates the widgets, so it has to run before anything touches ui.
    ui.setupUi(this);
    const QString small = ButtonStyle(QStringLiteral("img_NotActiveSmall.png"));
    ui.YesButton->setStyleSheet(small);
    ui.NoButton->setStyleSheet(small);
    ui.CancelButton->setStyleSheet(small);
    ui.ProceedButton->setStyleSheet(ButtonStyle(QStringLiteral("img_NotActiveMedium.png")));
    SetMessagePicture(ui.PixmapLabel, type);
    SetUpFramelessDialog(this, ui.m_pTitleLabel, ui.m_pBackgroundFrame, QString());
    CreateCentralLayout();
}

void ExtendedMessageDlg::CreateCentralLayout()
{
    // List order is screen order from left to right, with Cancel nearest the right edge.
    LayOutButtonRow(ui.frame, {ui.ProceedButton, ui.YesButton, ui.NoButton, ui.CancelButton}, 20);
}

// A dialog that was rejected gives None, while Cancel is reported only if the dialog was accepted
// with that button checked. Callers that treat the two alike must test for both. The buttons have
// to be checkable, since isChecked() is false for one that is not.
QuestionAnswer AskQuestion(ExtendedMessageDlg& dialog)
{
    if (RunModal(dialog) != QDialog::Accepted)
        return QuestionAnswer::None;
    if (dialog.ui.ProceedButton->isChecked())
        return QuestionAnswer::Proceed;
    if (dialog.ui.YesButton->isChecked())
        return QuestionAnswer::Yes;
    if (dialog.ui.NoButton->isChecked())
        return QuestionAnswer::No;
    if (dialog.ui.CancelButton->isChecked())
        return QuestionAnswer::Cancel;
    return QuestionAnswer::None;
}

ExtendedMediumMessageDlg::ExtendedMediumMessageDlg(int type, QWidget* parent)
    : Frameless<QDialog>(parent)
{
    ui.setupUi(this);
    ui.OkButton->setStyleSheet(ButtonStyle(QStringLiteral("img_ActiveSmall.png")));
    SetMessagePicture(ui.PixmapLabel, type);
    SetUpFramelessDialog(this, ui.m_pTitleLabel, ui.m_pBackgroundFrame, QString());
    CreateCentralLayout();
}

void ExtendedMediumMessageDlg::CreateCentralLayout()
{
    LayOutButtonRow(ui.frame, {ui.OkButton}, 5);
}

ExtendedSmallMessageDlg::ExtendedSmallMessageDlg(int type, QWidget* parent)
    : Frameless<QDialog>(parent)
{
    ui.setupUi(this);
    ui.OkButton->setStyleSheet(ButtonStyle(QStringLiteral("img_ActiveSmall.png")));
    SetMessagePicture(ui.PixmapLabel, type);
    // No button row is laid out here; the OK button stays where the form puts it.
    SetUpFramelessDialog(this, ui.m_pTitleLabel, ui.m_pBackgroundFrame, QString());
}

ImageCreatedMessageDlg::ImageCreatedMessageDlg(QWidget* parent)
    : Frameless<QDialog>(parent)
{
    ui.setupUi(this);
    ui.OkButton->setStyleSheet(ButtonStyle(QStringLiteral("img_ActiveSmall.png")));
    SetUpFramelessDialog(this, ui.m_pTitleLabel, ui.m_pBackgroundFrame, QString());
}

FullVersionDlg::FullVersionDlg(QWidget* parent)
    : Frameless<QDialog>(parent)
{
    ui.setupUi(this);
    // The returned title text is kept so that the title can be changed after construction.
    m_pTitleText = SetUpFramelessDialog(this, ui.m_pTitleLabel, ui.m_pBackgroundFrame, QString());
    ui.MessageCheck->setStyleSheet(CheckBoxStyle());
    const QString small = ButtonStyle(QStringLiteral("img_NotActiveSmall.png"));
    ui.CancelButton->setStyleSheet(small);
    ui.ProceedButton->setStyleSheet(small);
}

// Returns true when the preview may go ahead, either because the user proceeds now or because an
// earlier answer was remembered.
bool ConfirmLargePreview(QWidget* parent)
{
    QSettings store(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo"));
    const QString key = QStringLiteral("FullDonotAskAgain");
    // A key that was never stored reads as false, so the first call asks.
    if (store.value(key).toBool())
        return true;
    FullVersionDlg dialog(parent);
    if (RunModal(dialog) != QDialog::Accepted || !dialog.ui.ProceedButton->isChecked())
        return false;
    // Reached only after Proceed: ticking the box and then cancelling stores nothing, and the
    // question comes back next time.
    store.setValue(key, dialog.ui.MessageCheck->isChecked());
    return true;
}

EFSPasswordDlg::EFSPasswordDlg(QWidget* parent)
    : Frameless<QDialog>(parent)
{
    ui.setupUi(this);
    // Only the display is masked; text() still returns what was typed.
    ui.PasswordLineEdit->setEchoMode(QLineEdit::Password);
    ui.UnlockButton->setStyleSheet(ButtonStyle(QStringLiteral("img_ActiveSmall.png")));
    ui.CancelButton->setStyleSheet(ButtonStyle(QStringLiteral("img_NotActiveSmall.png")));
    SetUpFramelessDialog(this, ui.m_pTitleLabel, ui.m_pBackgroundFrame, tr("Unlock drive"));
}

// Writes to passphrase, which must not be null, only when it returns true. An empty entry also
// counts as an answer, so the caller has to handle an empty passphrase.
bool AskPassphrase(EFSPasswordDlg& dialog, QString* passphrase)
{
    if (RunModal(dialog) != QDialog::Accepted || !dialog.ui.UnlockButton->isChecked())
        return false;
    *passphrase = dialog.ui.PasswordLineEdit->text();
    return true;
}

ProgressDlg::ProgressDlg(QWidget* parent)
    : Frameless<QDialog>(parent)
{
    ui.setupUi(this);
    m_pTitleText = SetUpFramelessDialog(this, ui.m_pTitleLabel, ui.m_pBackgroundFrame, QString());
    ui.progressBar->setStyleSheet(ProgressBarStyle());
}

void ProgressDlg::StartAnimation()
{
    m_animation.Start(ui.MovieLabel);
}

void ProgressDlg::StopAnimation()
{
    // The animation stops before its label is cleared, so it is no longer driving the label at
    // that point. The info text goes too and does not show up in the next run.
    m_animation.Stop();
    ui.InfoLabel->clear();
    ui.MovieLabel->clear();
}

SwitchToDeepScanDialog::SwitchToDeepScanDialog(QWidget* parent)
    : Frameless<QDialog>(parent)
{
    ui.setupUi(this);
    SetUpFramelessDialog(this, ui.m_pTitleLabel, ui.m_pBackgroundFrame, tr("Deep Scan"));
}

void SwitchToDeepScanDialog::StartAnimation()
{
    // The animation plays in ProgressLabel itself, so StopAnimation has just this one label to
    // clear.
    m_animation.Start(ui.ProgressLabel);
}

void SwitchToDeepScanDialog::StopAnimation()
{
    m_animation.Stop();
    ui.ProgressLabel->clear();
}

// Blocks are inserted rather than appended: append() would fold leading empty lines away.
void SetParagraphs(QTextEdit* area, const QList<Paragraph>& paragraphs)
{
    area->clear();
    // A path longer than a line breaks after a slash rather than off the edge.
    area->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The usable width leaves out the document margin on both sides: 400 pixels with a margin of 4
    // give 392. It is measured once, so the area should have its final size before the call; a
    // later resize does not prepare the paths again.
    const int lineWidth = area->contentsRect().width() - 2 * int(area->document()->documentMargin());
    QTextCursor cursor(area->document());
    QTextBlockFormat block;
    block.setAlignment(Qt::AlignLeft);
    for (int i = 0; i < paragraphs.size(); ++i) {
        // A cleared document still holds one empty block, which the first paragraph takes over.
        // Inserting a block there would leave a blank line on top.
        if (i == 0)
            cursor.setBlockFormat(block);
        else
            cursor.insertBlock(block);
        // A fresh format for each paragraph keeps bold or size from carrying over to the next.
        QTextCharFormat format;
        format.setFontFamilies({QStringLiteral("Helvetica Neue")});
        format.setFontPointSize(paragraphs[i].pointSize);
        format.setFontWeight(paragraphs[i].bold ? QFont::Bold : QFont::Normal);
        // Paths are measured in the paragraph's own font, so the format must be complete by now;
        // the same path may fit at a small size and not at a larger one.
        cursor.insertText(KeepPathsWhole(paragraphs[i].text, QFontMetrics(format.font()), lineWidth), format);
    }
    // A long text opens at its first lines, not scrolled to where the writing ended.
    area->moveCursor(QTextCursor::Start);
    area->ensureCursorVisible();
}
