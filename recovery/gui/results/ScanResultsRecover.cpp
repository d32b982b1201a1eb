/*
 * Saves the marked results to a folder the user picks and shows how the save is going. OnRecover
 * works from the marks already set, while the right-click action marks the selected item first;
 * both ask for the folder and end in StartSaving, which checks source, destination and free space
 * before it starts the saving thread. The thread reports back through the signals wired in
 * ConnectSavingThread: progress goes to the progress window, and questions hold the thread until
 * they are answered. The counters kept for each list mode decide whether there is anything to save
 * and how much room it needs.
 */
#include "common/Drive.h"
#include "common/FileSystemCodes.h"
#include "platform/DestinationDevice.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/tagNTDIR.h"
#include "recovery/engine/save/QSavingFilesThread.h"
#include "recovery/gui/app/DestinationCheck.h"
#include "recovery/gui/app/MessageDialogs.h"
#include "recovery/gui/results/ImageItem.h"
#include "recovery/gui/results/MyListWidget.h"
#include "recovery/gui/results/MyRightTreeWidget.h"
#include "recovery/gui/results/ScanResults.h"
#include "recovery/gui/save/SavingQuestions.h"
#include "recovery/gui/save/SavingWindows.h"
#include "ui/ModalQuestion.h"

#include <QAction>
#include <QDir>
#include <QFontMetrics>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidgetItemIterator>

namespace {

// A free function has no translation context of its own, so the texts are looked up in the one of
// ScanResults.
void ShowAppRunning()
{
    App().ShowMessage(2, ScanResults::tr("Application Running !!") + QLatin1Char('\n')
                             + ScanResults::tr("Please halt the current process to Exit."), 2);
}

// Cuts from the middle, so that the start and the end of a long path both stay readable. The cut
// fits the width the line has now; a later resize does not bring the text back.
void SetElidedText(QTextEdit* line, const QString& text)
{
    const QFontMetrics metrics(line->font());
    line->setText(metrics.elidedText(text, Qt::ElideMiddle, line->width(), Qt::TextWrapAnywhere));
}

} // namespace

// The saving thread and the page's buttons must exist before this runs. It must run once only: a
// second call would connect each slot again, and one finished step would then move the bar by two.
void ScanResults::ConnectSavingThread()
{
    QSavingFilesThread* t = m_pSavingFilesThread.get();
    m_pRecoverAction = new QAction(tr("&Recover..."), this);
    m_pRecoverAction->setFont(QFont(QStringLiteral("Helvetica Neue"), 12));
    connect(m_pRecoverAction, &QAction::triggered, this, &ScanResults::OnRecoverFilesOnRightClick);
    connect(m_pRightTree, &MyRightTreeWidget::RecoverMenuWanted, this, &ScanResults::ShowRecoverMenu);
    connect(RecoverButton, &QPushButton::clicked, this, &ScanResults::OnRecover);
    connect(m_Chrome.forward, &QPushButton::clicked, this, &ScanResults::OnRecover);
    connect(t, &QSavingFilesThread::ProcessStart, this, &ScanResults::OnSavingProcessStart);
    connect(t, &QSavingFilesThread::SetProgressRange, this, &ScanResults::onSavingSetProgressRange);
    connect(t, &QSavingFilesThread::StepPrgValue, this, &ScanResults::onSavingStepPrgValue);
    connect(t, &QSavingFilesThread::SavingProgress, this, &ScanResults::OnSavingProgress);
    connect(t, &QSavingFilesThread::SetProgressTemp, this, &ScanResults::onSavingSetProgressTemp);
    connect(t, &QSavingFilesThread::StepPrgTemp, this, &ScanResults::onSavingStepPrgTemp);
    connect(t, &QSavingFilesThread::ShowHideProgressTemp, this, &ScanResults::onSavingShowHideProgressTemp);
    connect(t, &QSavingFilesThread::SetProgressMsg1, this, &ScanResults::onSavingSetProgressMsg1);
    connect(t, &QSavingFilesThread::SetProgressMsg2, this, &ScanResults::onSavingSetProgressMsg2);
    connect(t, &QSavingFilesThread::SetProgressMsg3, this, &ScanResults::onSavingSetProgressMsg3);
    connect(t, &QSavingFilesThread::ProcessFinish, this, &ScanResults::OnSavingProcessFinish);
    // The questions and the marks taken off wait for the window's answer.
    connect(t, &QSavingFilesThread::FileExistAction, this, &ScanResults::onFileExistAction,
            Qt::BlockingQueuedConnection);
    // The slot answers through a pointer into the emitting side, so the emit may not return before
    // the dialog has closed. A blocking connection deadlocks if the signal is emitted on the
    // window's own thread.
    connect(t, &QSavingFilesThread::AbortSaving, this, &ScanResults::onAbortSaving, Qt::BlockingQueuedConnection);
    connect(t, &QSavingFilesThread::ErrorInfoMsg, this, &ScanResults::onErrorInfoMsg, Qt::BlockingQueuedConnection);
    connect(t, &QSavingFilesThread::CheckUncheckListAfterSave, this, &ScanResults::onCheckUNCHECKEDListAfterSave,
            Qt::BlockingQueuedConnection);
    connect(t, &QSavingFilesThread::CheckUncheckDirAfterSave, this, &ScanResults::onCheckUNCHECKEDDirAfterSave,
            Qt::BlockingQueuedConnection);
    connect(this, &ScanResults::SetCheckUNCHECKEDListAfterSave, this, &ScanResults::OnSetCheckUNCHECKEDListAfterSave);
    connect(this, &ScanResults::SetCheckUNCHECKEDDirAfterSave, this, &ScanResults::OnSetCheckUNCHECKEDDirAfterSave);
    connect(this, &ScanResults::StatusUpdateAfterSave, this, &ScanResults::OnSetStatusUpdateAfterSave);
}

// True when each file entry carries mark 2 in the current list and there is at least one file.
// Folders and null entries are skipped. A missing mark or a partial one (3) makes the answer
// false, as does a disc source or an empty list.
bool ScanResults::IsEverythingMarked() const
{
    const GlobalApp& app = App();
    if (app.bOpticalSource || (app.m_pCurrentDrive && app.m_pCurrentDrive->bFileSystem == kDriveDisc))
        return false;
    const int mode = app.bListMode;
    bool any = false;
    for (tagNTDIR* e : app.m_hashEntryById) {
        if (!e || (e->bAttributes & 0x10))
            continue;
        const quint8* mark = ListMark(*e, mode);
        if (!mark || *mark != 2)
            return false;
        any = true;
    }
    return any;
}

// Succeeds only when the dialog was accepted with its start button checked and a folder was
// entered. The text is written before it is tested, so the caller may use it only when the result
// is true. Whether the folder is suitable is decided later, in StartSaving.
bool ScanResults::AskDestination(QString* destination)
{
    QSavingMainWindow window(this);
    if (RunModal(window) != QDialog::Accepted || !window.ui.StartRecoveryButton->isChecked())
        return false;
    *destination = window.ui.DestinationLineEdit->text();
    if (destination->isEmpty()) {
        App().ShowMessage(2, tr("Choose a valid destination to save data."), 1);
        return false;
    }
    return true;
}

// The menu of a right-click on a selected item of the right pane. It pops up
// without blocking and goes away once closed.
void ScanResults::ShowRecoverMenu(const QPoint& globalPos)
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setFont(QFont(QStringLiteral("Helvetica Neue"), 12));
    // The action belongs to the window and the menu merely shows it, so deleting the menu on close
    // leaves the action ready for the next right-click.
    menu->addAction(m_pRecoverAction);
    menu->popup(globalPos);
}

void ScanResults::OnRecover()
{
    GlobalApp& app = App();
    // These three flags make the click do nothing, without a message; a running job is answered
    // with one below.
    if (app.bFillingRightPane || app.bResizingThumbs || app.bMarkingFolder)
        return;
    if (app.bBusy || m_pSavingFilesThread->isRunning()) {
        ShowAppRunning();
        return;
    }
    // Modes run from 1 to 3 and the counters from 0, so mode 2 reads m_MarkedCounters[1]. The
    // range is tested first so that no other mode is ever used as an index.
    const int mode = app.bListMode;
    if (mode < 1 || mode > 3 || qint64(m_MarkedCounters[mode - 1].bytes) <= 0) {
        app.ShowMediumMessage(2, tr("No files selected."),
                              tr("Select files/folders in the scan result, that you wish to recover."));
        return;
    }
    QString destination;
    if (AskDestination(&destination))
        StartSaving(destination);
}

// Takes the first selected item of the view on show. The item is marked only after a destination
// has been chosen, so cancelling leaves the marks as they were. Marks set earlier are not cleared.
void ScanResults::OnRecoverFilesOnRightClick()
{
    GlobalApp& app = App();
    QTreeWidgetItem* row = nullptr;
    QListWidgetItem* icon = nullptr;
    if (app.bDetailsView || app.bCoverFlowView) {
        for (QTreeWidgetItemIterator it(m_pRightTree, QTreeWidgetItemIterator::Selected); *it && !row; ++it)
            row = *it;
    } else if (app.bColumnView || app.bThumbView) {
        // An empty selection gives null here, which the test below catches.
        icon = m_pIconList->selectedItems().value(0);
    }
    if (!row && !icon)
        return;
    if (app.bFillingRightPane)
        return;
    if (app.bBusy || m_pSavingFilesThread->isRunning()) {
        ShowAppRunning();
        return;
    }
    QString destination;
    if (!AskDestination(&destination))
        return;
    // The box is set and its handler run before StartSaving, because that method takes its totals
    // from the marked counters.
    if (row) {
        row->setCheckState(0, Qt::Checked);
        CheckedRightTreeWidgetItem(row, 0);
    } else {
        icon->setCheckState(Qt::Checked);
        ListItemSelectionChanged(icon);
    }
    StartSaving(destination);
}

// The checks of the destination, then the job. The marked bytes decide the
// free space; "everything" only when every file is marked.
void ScanResults::StartSaving(const QString& destination)
{
    // Nothing is changed until the three checks have passed, so a refused save leaves the buttons,
    // the id list and the totals as they were.
    GlobalApp& app = App();
    const int mode = app.bListMode;
    // A mode outside 1 to 3 gives empty counters. With zero marked bytes the space check below
    // passes without measuring anything.
    const ListCounters marked = mode >= 1 && mode <= 3 ? m_MarkedCounters[mode - 1] : ListCounters();
    // A source that is no longer the scanned one is not opened, not even to check the destination.
    if (!SourceStillThere(true))
        return;
    if (!app.bOpticalSource && !CheckRecoveryDestination(destination))
        return;
    if (!HasSpaceForRecovery(destination, qint64(marked.bytes))) {
        app.ShowMediumMessage(2, tr("Insufficient space at destination."),
                              tr("Sufficient space to save data is not available at destination. Please select "
                                 "another destination. "));
        return;
    }
    // Rebuilt for each save: the ids of the rows in the right tree that are checked or partly
    // checked, each mapped to itself.
    app.m_hashEntryAux.clear();
    for (QTreeWidgetItemIterator it(m_pRightTree); *it; ++it) {
        const Qt::CheckState s = (*it)->checkState(0);
        if (s == Qt::Checked || s == Qt::PartiallyChecked) {
            const quint32 id = (*it)->text(2).toUInt();
            app.m_hashEntryAux.insert(id, id);
        }
    }
    app.m_CurrentMarkedTotals = marked;
    // Both buttons go off before the thread starts, so a second click cannot ask for another save.
    m_Chrome.forward->setEnabled(false);
    RecoverButton->setEnabled(false);
    if (!m_pSavingFilesThread->StartThread(destination, IsEverythingMarked() ? 1 : 0, app.m_pEntryList, marked.files))
        ShowAppRunning();
}

// A destination typed as a relative path is checked where the save will write;
// a volume's record names its disk, the check its own partition.
bool ScanResults::CheckRecoveryDestination(const QString& destination)
{
    // With /home/a as the current directory, a typed "out" is checked as /home/a/out.
    const Drive* d = App().m_pCurrentDrive;
    return DestinationAllowed(this, d, QDir(destination).absolutePath());
}

// A relative path, or nothing to save, counts as enough room without measuring. Space that is
// exactly enough passes: 500 marked bytes fit into 500 free ones but not into 499.
bool ScanResults::HasSpaceForRecovery(const QString& destination, qint64 markedBytes)
{
    if (!destination.startsWith(QLatin1Char('/')) || markedBytes <= 0)
        return true;
    return GetVolumeFreeSpace(destination) >= markedBytes;
}

// An answer of zero or less becomes 0, which HasSpaceForRecovery takes as no room for any positive
// size.
qint64 ScanResults::GetVolumeFreeSpace(const QString& folder)
{
    const qint64 bytes = FreeBytesAt(folder);
    return bytes > 0 ? bytes : 0;
}

// Each save gets a fresh progress window. Deleting the old one does nothing the first time, when
// the pointer is null. The second bar stays hidden until the thread asks for it through
// onSavingShowHideProgressTemp.
void ScanResults::OnSavingProcessStart()
{
    delete m_pSavingProgress;
    m_pSavingProgress = new QSavingProgress(this);
    Ui_SavingProgressDlg& ui = m_pSavingProgress->ui;
    for (QTextEdit* t : {ui.prgMsg1, ui.prgMsg2, ui.prgMsg3})
        t->setText(QString());
    ui.prgBarMain->reset();
    ui.prgBarTemp->reset();
    ui.stopBtn->setEnabled(true);
    ui.prgBarTemp->hide();
    m_pSavingProgress->show();
}

// The null test, here and in the slots below, covers a signal that arrives while there is no
// progress window. The bar takes an int, so a larger count is capped and cannot turn negative:
// 3000000000 becomes 2147483647.
void ScanResults::onSavingSetProgressRange(unsigned long files)
{
    if (!m_pSavingProgress)
        return;
    m_pSavingProgress->ui.prgBarMain->reset();
    m_pSavingProgress->ui.prgBarMain->setRange(0, int(qMin<unsigned long>(files, INT_MAX)));
}

// The bar's own value serves as the counter, so the thread need not send a position.
void ScanResults::onSavingStepPrgValue()
{
    if (m_pSavingProgress)
        m_pSavingProgress->ui.prgBarMain->setValue(m_pSavingProgress->ui.prgBarMain->value() + 1);
}

// Sets the second bar to a given position, whereas onSavingStepPrgTemp moves it on by one. Both
// count on the scale last set by onSavingSetProgressTemp.
void ScanResults::OnSavingProgress(unsigned long value)
{
    if (m_pSavingProgress)
        m_pSavingProgress->ui.prgBarTemp->setValue(int(qMin<unsigned long>(value, INT_MAX)));
}

// The reset drops the position reached on the previous scale before the new maximum applies.
void ScanResults::onSavingSetProgressTemp(unsigned long maximum)
{
    if (!m_pSavingProgress)
        return;
    m_pSavingProgress->ui.prgBarTemp->reset();
    m_pSavingProgress->ui.prgBarTemp->setRange(0, int(qMin<unsigned long>(maximum, INT_MAX)));
}

void ScanResults::onSavingStepPrgTemp()
{
    if (m_pSavingProgress)
        m_pSavingProgress->ui.prgBarTemp->setValue(m_pSavingProgress->ui.prgBarTemp->value() + 1);
}

void ScanResults::onSavingShowHideProgressTemp(bool show)
{
    if (m_pSavingProgress)
        m_pSavingProgress->ui.prgBarTemp->setVisible(show);
}

void ScanResults::onSavingSetProgressMsg1(QString text)
{
    if (m_pSavingProgress)
        m_pSavingProgress->ui.prgMsg1->setText(text);
}

// Messages 2 and 3 are shortened to the width of their line; message 1 is shown as it comes.
void ScanResults::onSavingSetProgressMsg2(QString text)
{
    if (m_pSavingProgress)
        SetElidedText(m_pSavingProgress->ui.prgMsg2, text);
}

void ScanResults::onSavingSetProgressMsg3(QString text)
{
    if (m_pSavingProgress)
        SetElidedText(m_pSavingProgress->ui.prgMsg3, text);
}

void ScanResults::CloseSavingProgress()
{
    if (m_pSavingProgress)
        m_pSavingProgress->close();
}

// The saving thread waits in its emit while this runs, so neither the two name buffers nor
// CurrentFolder changes under the dialog.
void ScanResults::onFileExistAction(QChar* bNewName, QChar* bFileName)
{
    QFileExistDlg dialog(bNewName, bFileName, m_pSavingFilesThread->CurrentFolder(), this);
    RunModal(dialog);
}

// The dialog gets the waiting thread's own variable for the answer, which stays valid until this
// slot returns.
void ScanResults::onAbortSaving(QString bFileName, int* iAbortSaving)
{
    QAbortSaving dialog(bFileName, iAbortSaving, this);
    RunModal(dialog);
}

// Works like onAbortSaving, but with two variables of the waiting thread, one for the reply and
// one for the check box.
void ScanResults::onErrorInfoMsg(int* bReply, int* bChecked, QString szMsg)
{
    QInfoDlg dialog(bReply, bChecked, szMsg, this);
    RunModal(dialog);
}

// The totals of the list on show, counted again from the marks the save left.
void ScanResults::RecountMarksAfterStop()
{
    const int mode = App().bListMode;
    if (mode < 1 || mode > 3)
        return;
    // The loop below skips folders, so their number is carried over from the old counters; files
    // and bytes start from zero.
    ListCounters counted;
    counted.folders = m_LiveMarkedCounters[mode - 1].folders;
    for (tagNTDIR* e : App().m_hashEntryById) {
        // Null for a missing entry, a folder or an entry without a mark in this list. Only a full
        // mark of 2 counts: two files of 100 and 250 bytes with mark 2 and a third with mark 3
        // give 2 files and 350 bytes.
        const quint8* mark = e && !(e->bAttributes & 0x10) ? ListMark(*e, mode) : nullptr;
        if (mark && *mark == 2) {
            ++counted.files;
            counted.bytes += e->llSize;
        }
    }
    // Stored before the two calls below, so that they find the new totals.
    m_LiveMarkedCounters[mode - 1] = counted;
    PublishMarkedTotals();
    ShowMarkedStatus();
}
