/*
 * Starts, shows and stops the scans of a results window. StartScan chooses between disc and
 * volume, RunWhenOtherScansEnd holds the start back while another window still has a worker
 * running, and RunScanThread sets the shared flags and starts the thread that fits the file
 * system. The slots then feed gauges, times and status texts until OnHideMacFileSysWidget turns
 * the page into the result view. Stopping is only a request through a shared flag, so the page
 * shows that it is stopping and the window is not deleted before its workers have ended.
 */
#include "recovery/gui/results/ScanResults.h"

#include "common/Drive.h"
#include "common/SourceIdentity.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/filesystems/FileSystemTable.h"
#include "recovery/engine/fs/FileSysScanner.h"
#include "recovery/engine/fs/optical/OpticalDriveInfo.h"
#include "recovery/gui/results/CustomSearchWidget.h"
#include "recovery/gui/results/MyLeftTreeWidget.h"
#include "recovery/gui/results/ScanningGraph.h"
#include "recovery/engine/fs/QCDDVDScanThread.h"
#include "recovery/engine/fs/ScanThread.h"
#include "recovery/engine/save/QSavingFilesThread.h"
#include "ui/BusyWork.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMovie>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <memory>

namespace {

// Indexed by phase, 1 to 6. Entry 0 only fills the unused place, and ConfigureGraphsForPhase
// checks the range before it reads the table.
const char* const kPhaseIcons[] = {"", "img_Orange.png", "img_Green.png", "img_Pink.png",
                                   "img_Aqua.png", "img_Yellow.png", "img_Blue.png"};

QColor PhaseFill(int phase)
{
    // The page draws phase 2 a little bluer than the gauge outline.
    return phase == 2 ? QColor(35, 199, 104) : GraphPhaseColor(phase);
}

}  // namespace

// Every results window alive, so that a new scan can wait for the one still
// ending in a window that was replaced: both share the result lists.
QList<ScanResults*>& ScanResults::LiveWindows()
{
    // One list for all windows, made on first use. It holds plain pointers, so a destroyed window
    // must not stay in it.
    static QList<ScanResults*> windows;
    return windows;
}

// Lists the scan threads only; the window keeps ownership. WorkersBusy calls each pointer without
// a test, so none may be null.
QList<ScanThread*> ScanResults::Workers() const
{
    QList<ScanThread*> workers{m_pCDDVDScanThread.get()};
    for (const auto& thread : m_VolumeThreads)
        workers.append(thread.second.get());
    return workers;
}

// Makes one thread for each distinct maker, not for each row, so file systems that name the same
// maker share a thread: three rows with two makers give two threads. Because existing makers are
// skipped, a second call adds nothing.
void ScanResults::MakeVolumeThreads()
{
    for (const FileSystemRow* row = FileSystems::First(); row != FileSystems::End(); ++row)
        if (!VolumeThreadOf(row->makeThread))
            m_VolumeThreads.emplace_back(row->makeThread, std::unique_ptr<ScanThread>(row->makeThread(nullptr)));
}

// Null for a maker that MakeVolumeThreads has not seen.
ScanThread* ScanResults::VolumeThreadOf(ThreadMaker maker) const
{
    for (const auto& thread : m_VolumeThreads)
        if (thread.first == maker)
            return thread.second.get();
    return nullptr;
}

// Covers filtering, tree expansion and saving as well as scanning. Deleting the window and opening
// a result both depend on this answer.
bool ScanResults::WorkersBusy() const
{
    for (ScanThread* t : Workers())
        if (t->isRunning())
            return true;
    return m_FilterThread.isRunning() || m_TreeExpandThread.isRunning() || m_pSavingFilesThread->isRunning();
}

bool ScanResults::event(QEvent* e)
{
    // Deleting the window while a worker runs would block this thread on a
    // worker that may be waiting on it: ask the workers to stop and delete
    // the window when the last one has finished.
    if (e->type() == QEvent::DeferredDelete && WorkersBusy()) {
        App().bStopFlag = 1;
        // Returning true without passing the event on drops this deletion. The flag remembers it,
        // and OnWorkerFinished asks for it again.
        m_bDeleteRequested = true;
        hide();
        return true;
    }
    return QMainWindow::event(e);
}

// Acts only once no worker is left running. The new request comes back through event(), which then
// lets it pass.
void ScanResults::OnWorkerFinished()
{
    if (m_bDeleteRequested && !WorkersBusy())
        deleteLater();
}

// Runs the start at once when no other window is busy. Otherwise it waits for the first busy
// window to be destroyed, not merely to finish its work, and then looks again, since yet another
// window may be busy by then.
void ScanResults::RunWhenOtherScansEnd(std::function<void()> start)
{
    if (!LiveWindows().contains(this))
        LiveWindows().append(this);
    for (ScanResults* other : LiveWindows()) {
        if (other == this || !other->WorkersBusy())
            continue;
        // The start is moved into shared storage, so copies of the lambda refer to the same
        // function. Moving it inside the loop is fine because the method returns right after. The
        // queued connection lets the other window's destruction complete before the search is
        // repeated.
        QPointer<ScanResults> self(this);
        auto shared = std::make_shared<std::function<void()>>(std::move(start));
        connect(other, &QObject::destroyed, this, [self, shared] {
            if (self)
                self->RunWhenOtherScansEnd(*shared);
        }, Qt::QueuedConnection);
        return;
    }
    start();
}

// A text wider than the label is cut at its end and kept whole in the tooltip. With a label of 100
// pixels, a text of 120 is cut and one of exactly 100 is not.
void ScanResults::SetElided(QLabel* label, const QString& text)
{
    const QFontMetrics metrics(label->font());
    if (metrics.horizontalAdvance(text) > label->width()) {
        label->setToolTip(text);
        label->setText(metrics.elidedText(text, Qt::ElideRight, label->width()));
    } else {
        label->setText(text);
    }
}

// A record with a parent, or of kind 1, gives its display name. The five kinds listed below give
// only the last part of it, so "/tmp/disk.img" becomes "disk.img". Without a drive, or with any
// other kind, the name already stored is kept.
QString ScanResults::SourceCaption() const
{
    const Drive* d = App().m_pCurrentDrive;
    if (!d)
        return m_strSourceName;
    const QString name = GetUtf16Field(d->DisplayName, sizeof d->DisplayName, d->dwNameBytes);
    const quint32 kind = d->dwKind;
    if (d->dwParentId != 0 || kind == 1)
        return name;
    if (kind == 5 || kind == 7 || kind == 8 || kind == 9 || kind == 16)
        return QFileInfo(name).fileName();
    return m_strSourceName;
}

void ScanResults::StartQuickScan(int)
{
    StartScan(false, true);
}

void ScanResults::StartDeepScan(int)
{
    DeepScanButton->setEnabled(false);
    StartScan(true, true);
}

// Tells whether the drive still matches its record, and shows a message when it does not. A disc
// source, or no drive at all, passes unchecked. The check on the medium alone runs directly on
// this thread. The full check writes its result through a reference, so it relies on RunBusy
// returning only after the work is done.
bool ScanResults::SourceStillThere(bool mediumOnly)
{
    const GlobalApp& app = App();
    if (app.bOpticalSource || !app.m_pCurrentDrive)
        return true;
    const Drive& drive = *app.m_pCurrentDrive;
    SourceState state = SourceState::Same;
    if (mediumOnly)
        state = CheckSourceMedium(drive);
    else   // reads the volume's mark: off the window thread
        RunBusy(this, [&state, &drive] { state = CheckSourceState(drive); });
    if (state == SourceState::Same)
        return true;
    App().ShowMediumMessage(3, tr("The source is not read."), SourceMovedText(drive, state));
    return false;
}

void ScanResults::StartScan(bool deep, bool newSource)
{
    GlobalApp& app = App();
    // Comes before the test of bOpticalSource below, so that a disc volume taken over here can
    // still go the disc way.
    if (!app.bOpticalSource && app.m_pCurrentDrive && IsDiscVolume(*app.m_pCurrentDrive))
        TakeDiscVolume();
    if (app.bOpticalSource) {
        RunWhenOtherScansEnd([this] { RunDiscScan(); });
        return;
    }
    if (!app.m_pCurrentDrive)
        return;
    m_strSourceName = SourceCaption();
    SetElided(m_pLookingInValue, m_strSourceName);
    // The drive record may be freed by a reload before a deferred start runs.
    const quint8 fileSystem = app.m_pCurrentDrive->bFileSystem;
    // The start may run long after this method has returned, so what it needs is captured by
    // value.
    RunWhenOtherScansEnd([this, deep, newSource, fileSystem] { RunScanThread(deep, newSource, fileSystem); });
}

// The mode flags are set before the category flags and the extension list are rebuilt. The scanner
// gets its result store and its link before the thread starts, since otherwise it could begin to
// report with nowhere to deliver.
void ScanResults::RunScanThread(bool deep, bool newSource, quint8 fileSystem)
{
    GlobalApp& app = App();
    app.bQuickScan = !deep;
    app.bDeepScan = deep;
    app.UpdateCategoryFlags();
    app.BuildExtensionList();
    // Started here and not in StartScan, so time spent waiting for another window is not counted
    // as scan time.
    app.m_ScanClock.start();
    const FileSystemRow* row = FileSystems::ByDrive(fileSystem);
    if (!row)
        return;   // no scanner: the page stays as set up
    SetSource(row);
    if (FileSysScanner* scanner = row->scanner()) {
        scanner->SetResultStore(this);
        scanner->SetResultsLink(this);
    }
    // The row comes from the table MakeVolumeThreads walks through, so its maker has a thread,
    // provided that method ran earlier.
    VolumeThreadOf(row->makeThread)->StartThread(deep, newSource);
}

void ScanResults::OnDeepScan()
{
    // The source is checked last, since that can take a read of the drive and show a message.
    // Nothing has been cleared yet, so a refusal leaves the earlier results on show.
    if (App().bOpticalSource || WorkersBusy() || !SourceStillThere())
        return;
    DeepScanButton->setEnabled(false);
    // Nothing on show may point at an entry the clean-up frees.
    EmptyResultViews();
    // Follows the views and precedes the start, because the new scan thread fills the same lists.
    ClearResultLists();
    PrepareDeepScanPage();
    StartScan(true);
}

// Only emits, so the caller never touches the dialog itself; the same holds for the closing
// counterpart below.
void ScanResults::ShowSwitchToDeepScanMode()
{
    emit ShowSwitchToDeepScanModeSignal();
}

void ScanResults::ShowSwitchToDeepScanModeClose()
{
    emit ShowSwitchToDeepScanModeCloseSignal();
}

void ScanResults::OnSwitchToDeepScanMode()
{
    m_SwitchToDeepScanDialog.show();
    m_SwitchToDeepScanDialog.StartAnimation();
}

void ScanResults::OnSwitchToDeepScanModeClose()
{
    m_SwitchToDeepScanDialog.StopAnimation();
    m_SwitchToDeepScanDialog.close();
}

// Sets both gauges, the text and the icon for the current phase and puts the gauges back to 0. A
// phase outside 1 to 6 leaves everything as it is.
void ScanResults::ConfigureGraphsForPhase(double maximum)
{
    const int phase = App().dwPhase;
    if (phase < 1 || phase > 6)
        return;
    const QColor colour = PhaseFill(phase);
    // The three stops share one colour, so the gradient comes out as a plain fill.
    const CircularGraph::GradientStops stops{{0.0, colour}, {0.5, colour}, {1.0, colour}};
    for (CircularGraph* graph : std::initializer_list<CircularGraph*>{m_pScanGraph, m_pScanSmallGraph}) {
        graph->setStartAngle(-135.0);
        graph->setDecimalCount(0);
        graph->setGradientStops(stops);
        graph->setMaximum(maximum);
        graph->setValue(0);
    }
    {
        // The phase text is shared and has its own lock. The block releases it before the icon is
        // loaded.
        QMutexLocker lock(&App().m_PhaseTextLock);
        m_pPhaseText->setText(App().strPhaseText);
    }
    m_pPhaseIcon->setPixmap(QPixmap(QStringLiteral(":/images/Resources/") + QLatin1String(kPhaseIcons[phase])));
}

void ScanResults::SetMaxProgress_NTFS(unsigned long maximum)
{
    if (m_bStopRequested)
        return;
    m_pPreScanMovie->stop();
    // Cleared before the phase's own picture is set below; with a phase out of range it stays
    // blank.
    m_pPhaseIcon->clear();
    // Kept because the time left is worked out from it at each later progress report.
    m_dwMaxProgress = maximum;
    ConfigureGraphsForPhase(double(m_dwMaxProgress));
}

void ScanResults::ResetProgress()
{
    if (m_bStopRequested)
        return;
    m_pTimeLeftValue->setText(tr("Calculating..."));
    ConfigureGraphsForPhase(0.0);
}

// Leaves out the parts that are zero: 3725 seconds give 1 hour, 2 minutes and 5 seconds, while
// 3600 give the hour alone. Zero seconds give nothing but the tail.
QString ScanResults::DurationText(qint64 seconds, const char* tail)
{
    QString text;
    const qint64 h = seconds / 3600, m = (seconds % 3600) / 60, s = seconds % 60;
    if (h)
        text += CountedNoun(quint64(h), QT_TR_NOOP("hour"), QT_TR_NOOP("hours")) + QLatin1Char(' ');
    if (m)
        text += CountedNoun(quint64(m), QT_TR_NOOP("minute"), QT_TR_NOOP("minutes")) + QLatin1Char(' ');
    if (s)
        text += CountedNoun(quint64(s), QT_TR_NOOP("second"), QT_TR_NOOP("seconds")) + QLatin1Char(' ');
    return text + tr(tail);
}

// Assumes that the rest goes on at the average speed so far. After 60 seconds with 25 of 100 done,
// 60 * 75 / 25 leaves 180 seconds, shown as 3 minutes.
void ScanResults::ProgressTimeTexts(qint64 elapsedSeconds, quint64 maximum, quint64 value, QString* elapsed,
                                    QString* left)
{
    elapsed->clear();
    left->clear();
    // Without progress the estimate would divide by zero, and without elapsed time it would always
    // be zero. Both texts then stay empty.
    if (value == 0 || elapsedSeconds == 0)
        return;
    *elapsed = DurationText(elapsedSeconds, QT_TR_NOOP("elapsed"));
    // Negative once the value passes the maximum: then no time is left to show.
    const double remaining = double(elapsedSeconds) * (double(maximum) - double(value)) / double(value);
    // Anything under a second would be cut to 0 and leave only the word "left".
    if (remaining >= 1)
        *left = DurationText(qint64(remaining), QT_TR_NOOP("left"));
}

void ScanResults::SetSearchFoldersProgress_NTFS(unsigned long value)
{
    if (m_bStopRequested)
        return;
    m_pScanGraph->setValue(double(value));
    m_pScanSmallGraph->setValue(double(value));
    // Milliseconds cut to whole seconds; a clock that was never started counts as 0, which gives
    // no texts.
    const qint64 elapsed = App().m_ScanClock.isValid() ? App().m_ScanClock.elapsed() / 1000 : 0;
    ProgressTimeTexts(elapsed, m_dwMaxProgress, value, &m_strTimeElapsed, &m_strTimeLeft);
    // An empty text leaves the label as it was ("Calculating..." at first).
    if (!m_strTimeElapsed.isEmpty())
        SetElided(m_pTimeElapsedValue, m_strTimeElapsed);
    if (!m_strTimeLeft.isEmpty())
        SetElided(m_pTimeLeftValue, m_strTimeLeft);
}

// Does not test the stop request as its neighbours do, so the number of files found keeps growing
// on the page until the scanner has really ended.
void ScanResults::SetStatusMsg_NTFS(bool)
{
    const GlobalApp& app = App();
    SetElided(m_pFilesFoundValue, GlobalApp::GetTotalSizeString(app.qwFoundSize, app.dwFileCount, app.dwScanCountB));
}

void ScanResults::ProcessInfo(const QString& text)
{
    if (m_bStopRequested)
        return;
    SetElided(m_pStatusValue, text);
}

void ScanResults::OnResetPixmap()
{
    m_pPreviewPicture->show();
    m_pPreviewPicture->clear();
    m_pPreviewPicture->setAlignment(Qt::AlignCenter);
    m_pPreviewPicture->setPixmap(QPixmap(QStringLiteral(":/images/WithText/img_NoPreview.png")));
}

// Phases other than 1 and 2 leave the text alone. OnPhaseMsgEnd puts the ordinary one back.
void ScanResults::OnPhaseMsgStart(unsigned int phase)
{
    if (m_bStopRequested)
        return;
    if (phase == 1)
        SetRichStatusText(tr("Corvane Bramkin is searching critical information and this process cannot be aborted."),
                          tr("Please wait."));
    else if (phase == 2)
        SetRichStatusText(tr("Corvane Bramkin is looking for critical information and this process cannot be aborted."),
                          tr("Please wait."));
}

void ScanResults::OnPhaseMsgEnd()
{
    if (m_bStopRequested)
        return;
    SetRichStatusText(tr("Corvane Bramkin is looking for your recoverable files."),
                      tr("This may take some time depending on the size and condition of your storage media."));
}

// Once a stop has been asked for, a late call from the scan cannot turn the button on again.
void ScanResults::StopProcessNTFS(int enable)
{
    m_pStopButton->setEnabled(enable != 0 && !m_bStopRequested);
}

// Collapses the whole tree except for the first item. The iterator starts at the top, so that is
// the first top-level folder, which also becomes the current one.
void ScanResults::OnExpandedTree()
{
    bool first = true;
    for (QTreeWidgetItemIterator it(m_pLeftTree); *it; ++it) {
        (*it)->setExpanded(false);
        if (first) {
            (*it)->setExpanded(true);
            m_pLeftTree->setCurrentItem(*it);
            first = false;
        }
    }
    if (m_pLeftTree->topLevelItemCount())
        m_pLeftTree->scrollToItem(m_pLeftTree->topLevelItem(0));
}

void ScanResults::OnStop()
{
    ExtendedMessageDlg& q = *m_pAbortScanQuestion;
    const QString style = QStringLiteral(
        "QPushButton{border-image: url(:/images/Resources/img_NotActiveSmall.png)}QPushButton:hover { border-image: "
        "url(:/images/Resources/img_NotActiveSmall.png)}QPushButton:pressed { border-image: "
        "url(:/images/Resources/img_NotActiveSmall.png);}");
    // The same dialog is used for each question, so the look, the checked state and the visible
    // buttons are put back before it opens.
    for (QPushButton* b : {q.ui.YesButton, q.ui.NoButton}) {
        b->setStyleSheet(style);
        b->setChecked(false);
        b->show();
    }
    q.ui.CancelButton->hide();
    q.ui.ProceedButton->hide();
    const QuestionAnswer answer = AskQuestion(q);
    // The scan may have ended while the question was open: then there is nothing left to stop.
    if (!WorkersBusy())
        return;
    // Yes raises the flag that the scanners poll and No lowers it; any other answer leaves it as
    // it was.
    if (answer == QuestionAnswer::Yes) {
        App().bStopFlag = 1;
        ShowStopping();
    } else if (answer == QuestionAnswer::No) {
        App().bStopFlag = 0;
    }
}

// A scanner ends only where it polls the stop flag, which may be many reads
// away: until then the page says the scan is stopping, and what the scanner
// still reports (phase, progress, time left) no longer reaches it.
void ScanResults::ShowStopping()
{
    // Set before the texts below are written. Reports from the scan may still be waiting in the
    // event queue, and their slots test this flag before they touch the page.
    m_bStopRequested = true;
    m_pStopButton->setEnabled(false);
    m_pPreScanMovie->stop();
    m_pPhaseText->setText(tr("Stopping the scan..."));
    SetElided(m_pStatusValue, tr("Stopping the scan, please wait..."));
    SetElided(m_pTimeLeftValue, tr("Stopping..."));
    SetRichStatusText(tr("Corvane Bramkin is stopping the scan."), tr("Please wait until the scan has ended."));
}

// Rejecting an open question lets the wait in OnStop end. Without a dialog, or with a hidden one,
// nothing happens.
void ScanResults::CloseStopQuestion()
{
    if (m_pAbortScanQuestion && m_pAbortScanQuestion->isVisible())
        m_pAbortScanQuestion->reject();
}

// This flag is separate from bStopFlag, so raising it does not ask a scan to stop.
void ScanResults::OnItemStop()
{
    App().bStopShowingItems = 1;
}

// Turns the scan page into the result page: the gauges, the preview and the stop button go, while
// the folder tree, the list buttons and the search appear. It leaves the classic list and the
// details view selected, whatever was chosen before.
void ScanResults::OnHideMacFileSysWidget(const QString&)
{
    GlobalApp& app = App();
    m_pLeftTree->setFocusPolicy(Qt::StrongFocus);
    m_pRightTree->setFocusPolicy(Qt::StrongFocus);
    m_pLeftTree->header()->resizeSection(0, 700);
    // Counted once, before the deleted tree is filled, and used for both the summary and the
    // stored counters so that the two agree.
    const quint32 folders = CountLeftTreeItems();
    app.strScanSummary = SummaryText(app.dwFileCount, folders, app.qwFoundSize, true);
    app.dwPhase = 2;
    m_pScanningTitle->hide();
    m_pRightLayout->setRowStretch(4, 0);
    m_pRightLayout->setRowStretch(7, 0);
    m_pScanMessage->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{m_pLeftPanel, m_pLeftTree, m_pClassicListButton,
                                                      m_pFileListButton, m_pDeletedListButton, m_pBottomSeparator})
        w->show();
    for (QWidget* w : std::initializer_list<QWidget*>{m_pRightSeparator, m_pPreviewFrame, m_pSmallGraphFrame,
                                                      m_pGraphFrame, m_pScanProgressTitle, m_pProgressFrame,
                                                      m_pPreviewSwitchPicture, m_pPreviewSwitchText,
                                                      m_pPreviewSwitchFrame, m_pDetailsFrame, m_pStopButton})
        w->hide();
    m_pPreviewSwitchFrame->setFixedHeight(27);
    m_pRightTree->show();
    m_pSearchWidget->show();
    // After a deep scan the button and its caption stay hidden, since there is no further scan to
    // offer.
    const bool offerDeep = !app.bDeepScan;
    DeepScanButton->setVisible(offerDeep);
    DeepScanButton->setEnabled(offerDeep);
    m_pDeepScanCaption->setVisible(offerDeep);
    RecoverButton->show();
    RecoverButton->setEnabled(true);
    m_Chrome.forward->setEnabled(true);
    if (m_pLeftTree->topLevelItemCount())
        m_pLeftTree->topLevelItem(0)->setExpanded(true);
    CopyItemsToDeletedTree();
    app.bListMode = 1;
    for (QPushButton* b : {m_pClassicListButton, m_pFileListButton, m_pDeletedListButton})
        b->setEnabled(true);
    m_pClassicListButton->setChecked(true);
    m_pPreviewPicture->setPixmap(QPixmap(QStringLiteral(":/images/Resources/img_ClickToPreview.png")));
    // Just one of the four view flags may be set. OnRecoverFilesOnRightClick uses them to decide
    // whether to look for the selected item in the rows or among the icons.
    app.bDetailsView = 1;
    app.bColumnView = app.bThumbView = app.bCoverFlowView = 0;
    // Stored before the status line is refreshed, so that the refresh follows the new counts.
    StoreListCounters(folders);
    ShowMarkedStatus();
}
