/*
 * Lets the user choose a destination folder and, during a save, ask for it to stop. Neither window
 * does any saving: the first leaves the chosen path in its line edit and enables the start button,
 * the second only raises a stop flag in the application object after a confirmed question.
 */
#include "recovery/gui/save/SavingWindows.h"

#include "ui/DialogStyle.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/app/MessageDialogs.h"
#include "ui/ModalQuestion.h"

#include <QDir>
#include <QFileDialog>

namespace {

// Three roles are needed because labels draw with WindowText, entry fields with Text and buttons
// with ButtonText.
void WhiteText(QWidget* w)
{
    QPalette p = w->palette();
    SetRoleInAllGroups(p, QPalette::WindowText, Qt::white);
    SetRoleInAllGroups(p, QPalette::Text, Qt::white);
    SetRoleInAllGroups(p, QPalette::ButtonText, Qt::white);
    w->setPalette(p);
}

} // namespace

QSavingMainWindow::QSavingMainWindow(QWidget* parent)
    : Frameless<QDialog>(parent)
{
    ui.setupUi(this);
    WhiteText(ui.m_pBackgroundFrame);
    ui.StartRecoveryButton->setStyleSheet(ButtonStyle(QStringLiteral("img_ActiveSmall.png")));
    for (QPushButton* b : {ui.BrowseButton, ui.CloseButton})
        b->setStyleSheet(ButtonStyle(QStringLiteral("img_NotActiveSmall.png")));
    ui.ImageLabel->setPixmap(QPixmap(QStringLiteral(":/images/Resources/96-DPI/img_SelectRegion.png")));
    // Puts the picture behind its sibling widgets so that it does not cover them.
    ui.ImageLabel->lower();
    connect(ui.BrowseButton, &QPushButton::clicked, this, &QSavingMainWindow::OnBrowsePath);
    ui.StartRecoveryButton->setEnabled(false);
    SetUpFramelessDialog(this, ui.m_pTitleLabel, ui.m_pBackgroundFrame, tr("Recover"));
}

void QSavingMainWindow::OnBrowsePath()
{
    // Our own chooser, run like every modal dialog so that tests can answer it.
    QFileDialog chooser(this, tr("Open Directory"), QDir::homePath());
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly, true);
    chooser.setOption(QFileDialog::DontUseNativeDialog, true);
    // Stays empty when the chooser is cancelled, so cancelling also clears an earlier choice and
    // leaves the start button disabled.
    QString folder;
    if (RunModal(chooser) == QDialog::Accepted)
        folder = chooser.selectedFiles().value(0);
    // Disabled before the path changes and enabled again only for a non-empty one, so the button
    // is not active while the field is being replaced.
    ui.StartRecoveryButton->setEnabled(false);
    ui.DestinationLineEdit->setText(folder);
    ui.DestinationLineEdit->setToolTip(folder);
    ui.StartRecoveryButton->setEnabled(!folder.isEmpty());
}

QSavingProgress::QSavingProgress(QWidget* parent)
    : Frameless<QDialog>(parent)
{
    ui.setupUi(this);
    WhiteText(ui.m_pBackgroundFrame);
    for (QTextEdit* t : {ui.prgMsg1, ui.prgMsg2, ui.prgMsg3}) {
        t->setStyleSheet(QStringLiteral("background: transparent;"));
        // A text edit paints its content on a separate viewport, which would otherwise fill its
        // own background over the transparent one.
        t->viewport()->setAutoFillBackground(false);
    }
    const QString barStyle = QStringLiteral(
        "QProgressBar:horizontal{border: 1px solid gray; border-radius: 3px; background-color:#242437;padding: "
        "0px;}QProgressBar::chunk:horizontal{background-color: rgb(1,169,26);margin-right: 0px;width: 1px}");
    ui.prgBarMain->setStyleSheet(barStyle);
    ui.prgBarTemp->setStyleSheet(barStyle);
    ui.stopBtn->setStyleSheet(ButtonStyle(QStringLiteral("img_StopSaving.png")) + QStringLiteral("QPushButton{color: white}"));
    connect(ui.stopBtn, &QPushButton::clicked, this, &QSavingProgress::OnStopSaving);
    SetUpFramelessDialog(this, ui.m_pTitleLabel, ui.m_pBackgroundFrame, tr("Recover"));
}

void QSavingProgress::OnStopSaving()
{
    // Without a running job there is nothing to stop, so no question is asked.
    if (!App().bBusy)
        return;
    ExtendedMessageDlg q(1, this);
    SetParagraphs(q.ui.textEdit, {{}, {tr("Saving cannot be resumed from the current stage."), 13, true},
                                  {}, {tr("Do you wish to abort the recovery?")}});
    // The shared message dialog also has Proceed and Cancel; this question uses only Yes and No,
    // so one pair is shown and the other hidden.
    for (QPushButton* b : {q.ui.YesButton, q.ui.NoButton}) {
        b->setStyleSheet(ButtonStyle(QStringLiteral("img_NotActiveSmall.png")));
        b->show();
    }
    q.ui.ProceedButton->hide();
    q.ui.CancelButton->hide();
    // Any answer but Yes leaves the save running. Yes only sets the flag; this window neither ends
    // the work nor closes itself here.
    if (AskQuestion(q) == QuestionAnswer::Yes)
        App().bStopFlag = 1;
}
