#include "recovery/gui/results/ScanResults.h"

#include "platform/PreviewViewer.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/app/LabServiceDialogs.h"
#include "recovery/gui/app/MessageDialogs.h"
#include "ui/ModalQuestion.h"
#include "recovery/gui/app/MainChrome.h"
#include "recovery/engine/filesystems/FileSystemTable.h"
#include "recovery/gui/results/MyLeftTreeWidget.h"
#include "recovery/gui/results/MyListWidget.h"
#include "recovery/gui/results/PictureFlow.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMutexLocker>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

// The two ways out of the results window, Close and Back, and the freeing of
// the results behind its progress dialog.

namespace {

const QString kInactiveButton = QStringLiteral(
    "QPushButton{border-image: url(:/images/Resources/img_NotActiveSmall.png)}"
    "QPushButton:hover { border-image: url(:/images/Resources/img_NotActiveSmall.png)}"
    "QPushButton:pressed { border-image: url(:/images/Resources/img_NotActiveSmall.png);}");
const QString kActiveButton = QStringLiteral(
    "QPushButton{border-image: url(:/images/Resources/img_ActiveSmall.png)}"
    "QPushButton:hover { border-image: url(:/images/Resources/img_ActiveSmall.png)}"
    "QPushButton:pressed { border-image: url(:/images/Resources/img_ActiveSmall.png);}");

// Events are let through this often while entries are freed, so the progress repaints.
constexpr ulong kEventStride = 50;

// Set while the window is left: only then are the scanners' own tables freed
// too. A new scan clears the results as well, while another window's scan
// thread may still work on the shared scanner objects.
bool leavingWindow = false;

struct LeavingScope {
    LeavingScope() { leavingWindow = true; }
    ~LeavingScope() { leavingWindow = false; }
};

} // namespace

bool ScanResults::ViewsBusy() const
{
    const GlobalApp& app = App();
    return app.bFillingRightPane || app.bResizingThumbs || app.bMarkingFolder;
}

bool ScanResults::HasResults() const
{
    QMutexLocker lock(&ResultLock());
    return !App().m_hashChildrenByParent.isEmpty();
}

QuestionAnswer ScanResults::AskLeaveQuestion(LeaveQuestion question, bool closing)
{
    ExtendedMessageDlg dialog(1, this);
    QPushButton* shown[3] = {dialog.ui.YesButton, dialog.ui.NoButton, nullptr};
    switch (question) {
    case LeaveQuestion::LostResults:
        SetParagraphs(dialog.ui.textEdit, {{},
                                           {tr("Scan result will be lost if you move away from this page."), 13, true},
                                           {},
                                           {tr("Are you sure to close this screen?")}});
        break;
    case LeaveQuestion::SaveOffer:
        SetParagraphs(dialog.ui.textEdit, {{},
                                           {tr("Save Scan Information?"), 13, true},
                                           {},
                                           {tr("Click Yes if you wish to resume recovery at a later stage.")}});
        shown[2] = dialog.ui.CancelButton;
        break;
    case LeaveQuestion::CloseProgram:
        SetParagraphs(dialog.ui.textEdit,
                      {{}, {}, {tr("Do you want to close Corvane Bramkin Mac Data Recovery ?")}, {}});
        break;
    }
    for (QPushButton* button : {dialog.ui.ProceedButton, dialog.ui.YesButton, dialog.ui.NoButton, dialog.ui.CancelButton})
        button->hide();
    for (QPushButton* button : shown) {
        if (!button)
            continue;
        button->setStyleSheet(kInactiveButton);
        button->show();
    }
    if (question == LeaveQuestion::LostResults && closing)
        dialog.ui.YesButton->setStyleSheet(kActiveButton);
    return AskQuestion(dialog);
}

void ScanResults::closeEvent(QCloseEvent* event)
{
    GlobalApp& app = App();
    event->ignore();
    if (ViewsBusy())
        return;
    if (app.dwSaveScanState == 2) {
        // The save this close waited for has ended and freed the results.
        m_pViewer->End();
        event->accept();
        QCoreApplication::exit(0);
        return;
    }
    // Closing while a worker runs would tear its results away under it.
    if (app.bBusy || WorkersBusy()) {
        RunModal(*m_pAppRunningMessage);
        return;
    }
    if (app.bOpticalSource) {
        if (AskLeaveQuestion(LeaveQuestion::LostResults, true) == QuestionAnswer::Yes)
            LeaveProgram(event);
        return;
    }
    if (!app.bLoadedFromScanFile && !app.bSavedScanFlag && HasResults()) {
        switch (AskLeaveQuestion(LeaveQuestion::SaveOffer, true)) {
        case QuestionAnswer::Yes:
            // The save's end clears the results and closes the window again.
            app.dwSaveScanState = 1;
            StartSavingScan(0);
            return;
        case QuestionAnswer::No:
            LeaveProgram(event);
            return;
        default:
            return;
        }
    }
    if (AskLeaveQuestion(LeaveQuestion::CloseProgram, true) == QuestionAnswer::Yes)
        LeaveProgram(event);
}

void ScanResults::LeaveProgram(QCloseEvent* event)
{
    {
        LeavingScope leaving;
        ClearResultLists();
    }
    const QStringList offer = {
        tr("Not found what you are looking for?"),
        tr("Try our in-lab services. We recover up to 100% of your data in our Class 100 Clean Room labs."),
        QString(), tr("For Free Consultation")};
    MakeLabConsultOffer(this, true, offer);
    // A viewer of a previewed file goes with the window; it is never waited on.
    m_pViewer->End();
    event->accept();
    QCoreApplication::exit(0);
}

void ScanResults::OnBack()
{
    GlobalApp& app = App();
    if (app.bBusy || WorkersBusy() || ViewsBusy())
        return;
    SaveSharedGeometry(this, false);
    if (app.bOpticalSource) {
        if (AskLeaveQuestion(LeaveQuestion::LostResults, false) == QuestionAnswer::Yes)
            GoBack();
        return;
    }
    if (app.bLoadedFromScanFile || app.bSavedScanFlag || !HasResults()) {
        GoBack();
        return;
    }
    switch (AskLeaveQuestion(LeaveQuestion::SaveOffer, false)) {
    case QuestionAnswer::Yes:
        // The save's end goes back by itself.
        StartSavingScan(1);
        return;
    case QuestionAnswer::No:
        GoBack();
        return;
    default:
        return;
    }
}

void ScanResults::GoBack()
{
    {
        LeavingScope leaving;
        ClearResultLists();
    }
    App().bScanWindowBusy = 0;
    SaveSharedGeometry(this, false);
    hide();
    emit OnGoBack();
}

void ScanResults::EmptyResultViews()
{
    GlobalApp& app = App();
    for (QTreeWidget* tree : {static_cast<QTreeWidget*>(m_pLeftTree), static_cast<QTreeWidget*>(m_pRightTree),
                              m_pDeletedListTree, m_pFileListTree, m_pFilteredListTree})
        if (tree)
            tree->clear();
    if (m_pIconList)
        m_pIconList->clear();
    if (m_pCoverFlow)
        m_pCoverFlow->clear();
    app.m_pRootItem = nullptr;
    app.m_pTreeItemB = nullptr;
    app.m_pLostItem = nullptr;
}

void ScanResults::ClearResultLists()
{
    // Scan threads reset the store too; only the window's own thread shows it.
    if (QThread::currentThread() != thread()) {
        ResultStore::ClearResultLists();
        return;
    }
    GlobalApp& app = App();
    // The preview thread works on copies; rows still due would only ask for freed entries.
    m_PreviewThread.CancelThumbnails();
    // Leaving, events run while entries are freed: nothing on show may point at one.
    if (leavingWindow)
        EmptyResultViews();

    // The list owns every node once: a node never filed under its id is freed
    // too, and one filed twice is freed once.
    tagNTDIR* nodes = nullptr;
    ulong count = 0;
    ulong hfsFolders = 0;
    {
        QMutexLocker lock(&ResultLock());
        nodes = app.m_pEntryList;
        app.m_pEntryList = app.m_pEntryListEnd = nullptr;
        for (const tagNTDIR* n = nodes; n; n = n->pNext)
            ++count;
        hfsFolders = ulong(app.m_hashMacDirC.size());
    }
    // Empties the indexes; the detached nodes are no longer reachable from them.
    ResultStore::ClearResultLists();
    emit CleanListStarted(count + hfsFolders + 6);

    ulong i = 0;
    const auto step = [&] {
        if (i % kEventStride == 0) {
            // A new scan clears too; events then could deliver another window's finds into the store.
            if (leavingWindow)
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            emit CleanListProgress(i);
        }
    };
    while (nodes) {
        step();
        tagNTDIR* next = nodes->pNext;
        delete[] nodes->pName;
        nodes->pName = nullptr;
        delete nodes;
        nodes = next;
        ++i;
    }
    // The HFS scanner owns its folder records and frees them below; they count in the progress.
    for (ulong k = 0; k < hfsFolders; ++k, ++i)
        step();

    // One step for each kind of entry, once its scanners have freed what they built.
    for (quint8 group = kHfsTypes; group <= kExFatTypes; ++group) {
        if (leavingWindow)
            FileSystems::FreeScanData(TypeGroup(group));
        emit CleanListProgress(i + 1 + group);
    }

    if (leavingWindow) {
        QMutexLocker lock(&ResultLock());
        app.m_hashMacDirA.clear();
        app.m_hashMacDirB.clear();
        app.m_hashMacDirC.clear();
        app.m_hashThreadIds.clear();
        app.m_hashMacA.clear();
        app.m_hashMacB.clear();
        app.m_mapMac.clear();
        app.m_hashEntryAux.clear();
    }
    m_IconCache.clear();
    m_MarkedIds.clear();
    emit CleanListFinished();
}

void ScanResults::OnCleanListStarted(ulong steps)
{
    if (!m_pProgressDlg)
        m_pProgressDlg = new ProgressDlg(this);
    m_pProgressDlg->ui.progressBar->reset();
    m_pProgressDlg->ui.progressBar->setMaximum(int(qMin<ulong>(steps, INT_MAX)));
    m_pProgressDlg->ui.InfoLabel->setText(tr("Cleaning temporary list, Please wait..."));
    m_pProgressDlg->TitleLabel()->setText(tr("Cleaning List"));
    m_pProgressDlg->StartAnimation();
    m_pProgressDlg->show();
}

void ScanResults::OnCleanListProgress(ulong done)
{
    if (m_pProgressDlg)
        m_pProgressDlg->ui.progressBar->setValue(int(qMin<ulong>(done, INT_MAX)));
}

void ScanResults::OnCleanListFinished()
{
    if (!m_pProgressDlg)
        return;
    m_pProgressDlg->StopAnimation();
    m_pProgressDlg->hide();
}
