/*
 * Sets up the results window, links scanners and scan threads to its folder tree, and undoes those
 * links on closing. Scanner calls that touch widgets pass through OnGuiThread, which blocks the
 * caller until the GUI thread has done the work; other reports leave as signals. Because workers
 * can be blocked in this way, the destructor keeps delivering their calls until they have all
 * ended. Global pointers and scanner links are cleared only where they still name this window.
 */
#include "recovery/gui/results/ScanResults.h"

#include "ui/FramelessWindow.h"
#include "recovery/gui/app/MainChrome.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/QCDDVDScanThread.h"
#include "recovery/engine/fs/ScanThread.h"
#include "recovery/engine/filesystems/FileSystemTable.h"
#include "recovery/engine/fs/FileSysScanner.h"
#include "recovery/gui/results/MyLeftTreeWidget.h"
#include "recovery/engine/save/QSavingFilesThread.h"
#include "recovery/engine/scanfile/ThreadForSavingScanInfo.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QSettings>

#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>

ScanResults::ScanResults(QWidget* parent)
    : Frameless<QMainWindow>(parent, kMainWindowCaption),
      m_pCDDVDScanThread(std::make_unique<QCDDVDScanThread>()),
      m_pSavingFilesThread(std::make_unique<QSavingFilesThread>())
{
    setupUi(this);
    QPalette white = palette();
    for (auto role : {QPalette::Window, QPalette::Base})
        white.setColor(role, QColor(255, 255, 255));
    setPalette(white);
    setAutoFillBackground(true);
    SetTreeView(this);
    App().m_pScanWindow = this;
    setWindowFlags(Qt::FramelessWindowHint);
    setWindowTitle(tr("Corvane Bramkin Mac Data Recovery"));
    App().m_listTypeCodes.clear();
    // Children of the window, so Qt frees them with it. Nine columns match the tree items, whose
    // highest column in use is 8.
    for (QTreeWidget** store : {&m_pDeletedListTree, &m_pFileListTree, &m_pFilteredListTree}) {
        *store = new QTreeWidget(this);
        (*store)->setColumnCount(9);
        (*store)->hide();
    }
    BuildScanPage();
    BuildGraphs();
    ApplyLook();
    MakeVolumeThreads();
    ConnectSignals();
    BuildIconList();
    BuildCoverFlow();
    ConnectMarkSignals();
    ConnectListModes();
    MoveCenter(this, 25);
}

namespace {

void Unhook(FileSysScanner* scanner, ScanResults* window)
{
    // A scanner already handed to another window keeps its links; only those still pointing here
    // are cut.
    if (scanner && scanner->ResultStoreSet() == window) {
        scanner->SetResultStore(nullptr);
        scanner->SetResultsLink(nullptr);
    }
}

} // namespace

ScanResults::~ScanResults()
{
    // A worker may be waiting on this thread for a tree item: serve it until
    // every worker has ended, or the members it uses would go first.
    if (WorkersBusy())
        App().bStopFlag = 1;
    // Its calls are delivered directly: an event loop nested in the delivery of
    // another posted event may hold them back.
    while (WorkersBusy()) {
        // Runs the calls that blocked workers have posted to this window. Merely sleeping or
        // waiting here would deadlock with a worker inside OnGuiThread.
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        QThread::msleep(2);
    }
    LiveWindows().removeAll(this);
    // The program's scanners outlive the window they reported to.
    for (const FileSystemRow* row = FileSystems::First(); row != FileSystems::End(); ++row)
        Unhook(row->scanner(), this);
    // Another window may have registered itself since, and its pointer must survive this one's
    // end.
    if (App().m_pScanWindow == this)
        App().m_pScanWindow = nullptr;
    // Scanners point the receiving window here too; a closed window must not stay behind.
    if (App().m_pScanResults == this)
        App().m_pScanResults = nullptr;
}

// A scan thread waits here for the GUI thread, which never waits for a scan thread.
template <typename Work>
void ScanResults::OnGuiThread(Work work)
{
    // Work runs directly on the window's own thread, because a blocking queued call to the same
    // thread would deadlock. From other threads the caller waits, so lambdas may capture its
    // locals by reference.
    if (QThread::currentThread() == thread())
        work();
    else
        QMetaObject::invokeMethod(this, work, Qt::BlockingQueuedConnection);
}

QTreeWidgetItem* ScanResults::MakeTreeItem(QTreeWidgetItem* parent, const TreeItemDesc& desc)
{
    QTreeWidgetItem* item = nullptr;
    OnGuiThread([&] {
        static const QFont font(QStringLiteral("Helvetica Neue"), 13);
        item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_pLeftTree);
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setText(0, desc.text);
        if (desc.alignVCenter)
            item->setTextAlignment(0, Qt::AlignVCenter);
        item->setCheckState(0, Qt::Checked);
        if (!desc.icon.isEmpty())
            item->setIcon(0, QIcon(desc.icon));
        item->setSizeHint(0, QSize(22, 22));
        if (desc.root) {
            m_pLeftTree->setIconSize(QSize(16, 16));
            if (!desc.text.isEmpty())
                item->setToolTip(0, desc.text);
        }
        // Hidden facts travel as decimal text: column 1 the id, 2 the parent id, 8 the file-system
        // code. Id 42 under parent 5 with code 2 gives "42", "5" and "2".
        item->setText(1, QString::number(desc.id));
        item->setText(2, QString::number(desc.parentId));
        item->setText(5, QStringLiteral("1"));
        item->setText(8, QString::number(desc.fileSystemCode));
        for (int column = 0; column < desc.fontColumns; ++column)
            item->setFont(column, font);
        item->setForeground(0, QBrush(Qt::white));
        item->setExpanded(desc.root);
    });
    return item;
}

void ScanResults::SetTreeItemText(QTreeWidgetItem* item, const QString& text)
{
    OnGuiThread([&] { item->setText(0, text); });
}

void ScanResults::ShowTreeRoot(bool creatingTree)
{
    OnGuiThread([&] {
        // Qt ignores a resize to the current width, so passing through 690 makes 700 a real change
        // even when the column already has that width.
        m_pLeftTree->setColumnWidth(0, 690);
        m_pLeftTree->setColumnWidth(0, 700);
        // Once the user has confirmed a stop, the phase and status texts are left as they are.
        if (creatingTree && !m_bStopRequested) {
            m_pPhaseText->setText(tr("Creating Tree"));
            SetRichStatusText(tr("Corvane Bramkin is listing all recoverable data for your preview."),
                              tr("Please wait."));
        }
        m_pClassicListButton->setChecked(true);
    });
}

void ScanResults::RequestTreeExpand(quint32 folderId)
{
    m_TreeExpandThread.StartThread(folderId);
}

void ScanResults::RequestPreview(tagNTDIR* entry, int kind, const QString& name)
{
    emit PreviewRequested(entry, kind, name);
}

void ScanResults::ReportFolderProgress(quint32 folders)
{
    // Signals do not make the scanner wait when their connections are queued, unlike the blocking
    // tree calls.
    emit OnSetStatusMsg(true);
    emit SearchFoldersProgress(folders);
}

void ScanResults::OnTreeItemExpand(unsigned long id)
{
    QTreeWidgetItem* item = m_pLeftTree->FindItemById(id);
    // An id without a tree item is ignored; an item that is already open is still scrolled into
    // view.
    if (!item)
        return;
    if (!item->isExpanded() || id == 1 || id == 2 || id == 5)
        item->setExpanded(true);
    m_pLeftTree->scrollToItem(item, QAbstractItemView::EnsureVisible);
}

void ScanResults::PrepareToShow()
{
}

void ScanResults::resizeEvent(QResizeEvent* event)
{
    Frameless<QMainWindow>::resizeEvent(event);
    SaveSharedGeometry(this, true);
}

void ScanResults::SaveGeometry()
{
    SaveSharedGeometry(this, false);
    // With an empty tree there is no result to go with the last running preview, so its picture is
    // cleared; otherwise it stays.
    if (m_pLeftTree->topLevelItemCount() == 0)
        m_pPreviewPicture->clear();
    App().ShowMessage(2, tr("Scan aborted."), 1);
}
