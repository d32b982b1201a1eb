/*
 * Fills the right pane, as rows, icons or cover flow, with the entries of a folder, and reports
 * the end of a scan. Most fills pass a test for the entries to list, and some a function that
 * makes the row, to FillFolderRows, which claims the pane and walks the entries through
 * AddEntryRows. That walk processes events, so bFillingRightPane keeps a second fill out and
 * bStopShowingItems can end the first. The window can even be deleted meanwhile; a false result
 * says so, and callers must then leave at once.
 */
#include "recovery/gui/results/ScanResults.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/results/MyRightTreeWidgetItem.h"
#include "recovery/gui/app/MessageDialogs.h"
#include "recovery/gui/app/MainChrome.h"
#include "recovery/gui/results/ImageItem.h"
#include "recovery/gui/results/MsgInfoDlg.h"
#include "recovery/gui/results/MyListWidget.h"
#include "recovery/gui/results/MyLeftTreeWidget.h"
#include "recovery/gui/results/PictureFlow.h"
#include "recovery/engine/results/tagNTDIR.h"
#include "recovery/engine/fs/ScanThread.h"

#include <QBrush>
#include <QColor>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMovie>
#include <QMutexLocker>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QThread>
#include <QTreeWidgetItemIterator>

#include <type_traits>

// Returns false, leaving the rows alone, while another fill runs. Success does not claim the pane:
// the fill that follows sets bFillingRightPane itself, so a caller may still return without having
// to release it.
bool ScanResults::BeginFill()
{
    if (App().bFillingRightPane)
        return false;
    m_pRightTree->clear();
    m_pRightTree->setIconSize(QSize(16, 16));
    m_pRightTree->setSortingEnabled(true);
    return true;
}

// Call with true and later with false: AddEntryRows processes events during a fill, and these
// buttons would otherwise react in the middle of it.
void ScanResults::HoldToolBarForFill(bool filling)
{
    ShowChromeBusy(m_Chrome, filling);
    for (QWidget* w : std::initializer_list<QWidget*>{m_Chrome.forward, m_pThumbViewButton, m_pDetailsViewButton,
                                                      m_pListViewButton, m_pCoverFlowButton, RecoverButton})
        w->setEnabled(!filling);
}

void ScanResults::StartItemProgress(int maximum, bool animate)
{
    // A stop request left from the last fill would end this one at its first entry.
    App().bStopShowingItems = 0;
    m_pItemStopButton->show();
    m_pItemProgressBar->show();
    m_pItemProgressBar->reset();
    // For an empty folder the maximum is 0, which Qt draws as a busy bar when the minimum is 0
    // too.
    m_pItemProgressBar->setMaximum(maximum);
    if (animate) {
        m_pPreviewPicture->clear();
        m_pPreviewPicture->show();
        m_pPreviewPicture->setMovie(m_pPreScanMovie);
        m_pPreScanMovie->start();
    }
}

// The flag must be the one given to StartItemProgress; otherwise the movie would keep running, or
// a preview that was never replaced would be cleared.
void ScanResults::EndItemProgress(bool animate)
{
    m_pItemStopButton->hide();
    m_pItemProgressBar->hide();
    m_pRightTree->scrollToTop();
    if (animate) {
        m_pPreScanMovie->stop();
        m_pPreviewPicture->clear();
        m_pPreviewPicture->setAlignment(Qt::AlignCenter);
        m_pPreviewPicture->setPixmap(QPixmap(QStringLiteral(":/images/Resources/img_ClickToPreview.png")));
    }
}

template <typename Listed>
bool ScanResults::AddEntryRows(const QList<tagNTDIR*>& entries, int eagerSteps, bool countListed, Listed listed)
{
    return AddEntryRows(entries, eagerSteps, countListed, listed, [this](tagNTDIR& e) { return AddEntryRow(e); });
}

// Returns false only when the window is gone; the caller must then return without touching any
// member. A stop by the user merely ends the walk, returns true and keeps the rows already added,
// so the caller tidies up as after a full fill.
template <typename Listed, typename AddRow>
bool ScanResults::AddEntryRows(const QList<tagNTDIR*>& entries, int eagerSteps, bool countListed, Listed listed,
                               AddRow addRow)
{
    GlobalApp& app = App();
    const QPointer<ScanResults> self(this);
    int count = 0;
    QTreeWidgetItem* lastRow = nullptr;
    for (int i = 0; i < entries.size(); ++i) {
        if (app.bStopShowingItems)
            break;
        tagNTDIR* e = entries.at(i);
        if (!e || !listed(*e))
            continue;
        // A step is the entry's index, from 0, or the count of listed entries, from 1. With
        // eagerSteps 10 and indices, events run at steps 0 to 10, then at 100, 200 and so on; an
        // entry that is not listed skips its step.
        const int step = countListed ? ++count : i;
        if (step % 100 == 0 || (step >= 1 && step <= eagerSteps)) {
            m_pItemProgressBar->setValue(step);
            // Clicks and a close of the window get through here, so the stop flag and this object
            // must be checked again afterwards.
            QCoreApplication::processEvents();
            // The window may have been closed or replaced meanwhile; a new
            // scan frees the entries this walk holds.
            if (!self || app.m_pScanWindow != this) {
                // The flag lives in GlobalApp and outlasts the window; left set, it would make
                // BeginFill refuse every later fill.
                app.bFillingRightPane = 0;
                return false;
            }
        }
        // Tree rows are remembered for the scroll below. An ImageItem is no QTreeWidgetItem, so
        // FillIconList does its own scrolling.
        if constexpr (std::is_convertible_v<decltype(addRow(*e)), QTreeWidgetItem*>)
            lastRow = addRow(*e);
        else
            addRow(*e);
    }
    // Once, not per row: each scroll lays the whole list out again.
    if (lastRow)
        m_pRightTree->scrollToItem(lastRow);
    return true;
}

QTreeWidgetItem* ScanResults::FindLeftTreeItem(int column, const QString& text) const
{
    for (QTreeWidgetItemIterator it(m_pLeftTree); *it; ++it)
        if ((*it)->text(column) == text)
            return *it;
    return nullptr;
}

template <typename Listed>
bool ScanResults::FillFolderRows(quint32 folderId, int eagerSteps, bool animate, Listed listed)
{
    return FillFolderRows(folderId, eagerSteps, animate, listed, [this](tagNTDIR& e) { return AddEntryRow(e); });
}

// Claims the pane, fills it and releases it again. When AddEntryRows fails, nothing is released
// here: the window may be deleted, and the shared flag has been cleared already.
template <typename Listed, typename AddRow>
bool ScanResults::FillFolderRows(quint32 folderId, int eagerSteps, bool animate, Listed listed, AddRow addRow)
{
    GlobalApp& app = App();
    app.bFillingRightPane = 1;
    app.qwCurrentFolderId = folderId;
    HoldToolBarForFill(true);
    // A copy of the list, so changes to the hash while events run cannot upset the walk. The
    // entries themselves are not copied and must outlive it.
    const QList<tagNTDIR*> entries = app.m_hashChildrenByParent.values(folderId);
    StartItemProgress(entries.size(), animate);
    if (!AddEntryRows(entries, eagerSteps, false, listed, addRow))
        return false;
    EndItemProgress(animate);
    HoldToolBarForFill(false);
    app.bFillingRightPane = 0;
    return true;
}

void ScanResults::FillDetailsList(QTreeWidgetItem* folderItem)
{
    if (!folderItem || !BeginFill())
        return;
    const quint32 folderId = folderItem->text(1).toUInt();
    const quint32 fs = folderItem->text(8).toUInt();
    FillFolderRows(folderId, 1, true,
                   [&](const tagNTDIR& e) { return e.dwParentId != 0 && BelongsToSource(folderId, e, fs); });
}

// Unlike the fills by folder, this one takes its entries from m_hashEntryByKey, leaves
// qwCurrentFolderId as it was and does not hold the tool bar.
void ScanResults::FillDetailsListMedium(quint32 typeCode, quint32)
{
    if (!BeginFill())
        return;
    GlobalApp& app = App();
    app.bFillingRightPane = 1;
    // Every file of the type, whatever its file system.
    const QList<tagNTDIR*> entries = app.m_hashEntryByKey.values(typeCode);
    StartItemProgress(entries.size(), true);
    if (!AddEntryRows(entries, 1, true, [](const tagNTDIR& e) { return !(e.bAttributes & 0x10); }))
        return;
    EndItemProgress(true);
    app.bFillingRightPane = 0;
}

void ScanResults::FillFilteredList(quint32 folderId, quint32 fileSystemCode)
{
    if (!BeginFill())
        return;
    // The pane is already cleared here, so an id without an item in the left tree leaves it empty.
    if (!m_pLeftTree->FindItemById(folderId))
        return;
    const GlobalApp& app = App();
    // The list mode is read again for each entry: if it changes while events run, no further rows
    // are added.
    FillFolderRows(folderId, 1, false, [&](const tagNTDIR& e) {
        return app.bListMode == 3 && (e.bFlags2 & 0x04) && e.dwParentId == folderId &&
               BelongsToSource(folderId, e, fileSystemCode);
    });
}

void ScanResults::FillFolderItems(quint32 key)
{
    if (!BeginFill())
        return;
    for (tagNTDIR* e : App().m_hashChildrenByParent.values(key)) {
        // The category folders of the file list.
        if (!e || !(e->bAttributes & 0x10) || (e->bFlags2 & 0x60) != 0x20)
            continue;
        const QString name = e->pName ? QString::fromUtf16(e->pName, NameLength(e->pName)) : QString();
        AddFolderRow(name, e->dwId, key, e->bFileSystemCode, e->bCheckStateFileList);
    }
}

void ScanResults::FillFileListFolders(quint32 categoryCode, quint32 fileSystemCode)
{
    if (!BeginFill())
        return;
    const GlobalApp& app = App();
    for (quint32 code : app.m_hashCategoryTypes.values(categoryCode)) {
        // The type folder's own entry, listed under the category, holds its mark.
        const tagNTDIR* own = nullptr;
        // A type code can have several parents, and under each of them several entries. The first
        // entry with the code wins; without one the mark is 0 and the code passed in serves as
        // file system.
        for (quint32 parent : app.m_hashParentById.values(code)) {
            for (const tagNTDIR* e : app.m_hashChildrenByParent.values(parent))
                if (e && e->dwId == code && !own)
                    own = e;
        }
        // The file system comes from the first of these that has one: the type's own group in a
        // deep scan, the entry, the argument.
        quint8 fs = own ? own->bFileSystemCode : quint8(fileSystemCode);
        if (app.bDeepScan && GetFileSystemOfFileType(code) != 0)
            fs = quint8(GetFileSystemOfFileType(code));
        AddFolderRow(GetFileTypeNameWithFileSystem(code), code, categoryCode, fs,
                     own ? own->bCheckStateFileList : 0);
    }
}

void ScanResults::FillRootChildren()
{
    if (!BeginFill())
        return;
    QTreeWidgetItem* root = FindLeftTreeItem(2, QStringLiteral("0"));
    if (!root)
        return;
    const quint32 rootId = root->text(1).toUInt();
    const quint32 rootFs = root->text(8).toUInt();
    // On a drive whose file system does not own the root, children of another
    // file system are left out until the first row is in.
    if (!FillFolderRows(rootId, 10, true, [&](const tagNTDIR& e) {
            return m_pRightTree->topLevelItemCount() > 0 || BelongsToSource(rootId, e, rootFs);
        }))
        return;
    UpdateHeaderCheckBox();
}

void ScanResults::ShowRootChild(bool completed)
{
    GlobalApp& app = App();
    CloseStopQuestion();
    // A scan ended by a source that stopped answering says so, as a finished one does.
    completed = (completed && !m_bStopRequested) || SourceStoppedAnswering();
    m_bStopRequested = false;
    app.bListMode = 1;
    if (!app.m_hashChildrenByParent.isEmpty() && m_pLeftTree->topLevelItemCount() > 0) {
        // FillRootChildren returns nothing, so the pointer tells whether this window was deleted
        // while events ran.
        const QPointer<ScanResults> self(this);
        FillRootChildren();
        if (!self)
            return;
        MarkPartlyReadFolders();
        m_Chrome.forward->setEnabled(true);
        RecoverButton->setEnabled(true);
        RecoverButton->show();
        for (QPushButton* b : {m_pThumbViewButton, m_pDetailsViewButton, m_pListViewButton, m_pCoverFlowButton}) {
            b->setEnabled(true);
            b->setChecked(b == m_pDetailsViewButton);
        }
        m_Tasks.saveScan->setEnabled(!app.bOpticalSource && !app.bLoadedFromScanFile && !app.bSavedScanFlag);
    } else {
        HoldToolBarForFill(false);
    }
    if (completed)
        ShowScanSummary();
    else
        SaveGeometry();
}

bool ScanResults::SourceStoppedAnswering() const
{
    for (const ScanThread* worker : Workers())
        if (worker->SourceStoppedAnswering())
            return true;
    return false;
}

// Folders whose listing could not be read whole stand out in the tree.
void ScanResults::MarkPartlyReadFolders()
{
    const GlobalApp& app = App();
    // The scan's warnings stay on its root until the next scan makes a new one.
    QStringList notices;
    for (const ScanThread* worker : Workers())
        notices << worker->Notices();
    if (!notices.isEmpty() && m_pLeftTree->topLevelItem(0))
        m_pLeftTree->topLevelItem(0)->setToolTip(0, notices.join(QLatin1Char('\n')));
    if (app.dwPartlyReadFolders == 0)
        return;
    QMutexLocker lock(&ResultLock());
    // Entries without a tree item are passed over; for the rest pTreeItem must point to a living
    // item.
    for (const tagNTDIR* e : app.m_hashEntryById) {
        if (!e || !e->bPartlyRead || !e->pTreeItem)
            continue;
        e->pTreeItem->setForeground(0, QBrush(QColor(255, 170, 60)));
        e->pTreeItem->setToolTip(0, tr("Part of this folder could not be read: some of its entries may be missing."));
    }
}

// What the scan could not read, in one sentence; empty when it read everything.
QString ScanResults::ScanDamageText(quint64 failures, quint32 partlyRead, bool gone) const
{
    // A source that went silent outranks the other cases. With 3 failures and 0 partly read
    // folders, the text comes from the third test; with 3 and 2, from the second, which names
    // both.
    if (gone)
        return tr("The source stopped answering after %1 failed read(s); the scan ended early.").arg(failures);
    if (failures && partlyRead)
        return tr("%1 read(s) of the medium failed and %2 folder(s) could be read only in part; files may be "
                  "missing or damaged.")
            .arg(failures)
            .arg(partlyRead);
    if (failures)
        return tr("%1 read(s) of the medium failed; files there may be missing or damaged.").arg(failures);
    if (partlyRead)
        return tr("%1 folder(s) could be read only in part; files in them may be missing.").arg(partlyRead);
    return QString();
}

void ScanResults::ShowScanSummary()
{
    GlobalApp& app = App();
    quint64 failures = 0;
    QStringList notices;
    for (const ScanThread* worker : Workers()) {
        failures += worker->ReadFailureCount();
        notices << worker->Notices();
    }
    const bool gone = SourceStoppedAnswering();
    const QString damage = ScanDamageText(failures, app.dwPartlyReadFolders, gone);
    // Without a tree there are no counts to show, so a plain message replaces the dialog; only a
    // silent source adds the damage text.
    if (m_pLeftTree->topLevelItemCount() == 0) {
        if (gone)
            app.ShowMediumMessage(3, tr("No Data Found !"), damage);
        else
            app.ShowMessage(2, tr("No Data Found !"), 1);
        app.bScanWindowBusy = 0;
        return;
    }
    // show() returns at once, unlike exec(), so the dialog must be made modal by hand and be on
    // the heap to outlive this method.
    auto* message = new MsgInfoDlg;
    QFont font(QStringLiteral("Helvetica Neue"), 11);
    font.setItalic(true);
    // A scan loaded from a file gets this line only when damage has to be told; the deep scan
    // advice is for other scans.
    if (app.bLoadedFromScanFile && damage.isEmpty()) {
        message->BulbLabel->hide();
    } else {
        // What the scan missed takes the place of the advice: the counts above hold no more lines.
        message->DeepScanInfoLabel->setText(
            !damage.isEmpty() ? damage
            : app.bDeepScan   ? tr("Deep Scan results will report all data found.")
                              : tr("In case you do not find what you are looking for, please click on 'Deep Scan' at "
                                   "the bottom of the results window for better results."));
        message->DeepScanInfoLabel->setFont(font);
        message->DeepScanInfoLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        message->DeepScanInfoLabel->setWordWrap(true);
        message->DeepScanInfoLabel->show();
        message->BulbLabel->show();
    }
    message->setModal(true);
    const quint32 folders = CountLeftTreeItems();
    QString text = SummaryText(app.dwFileCount, folders, app.qwFoundSize, false);
    StoreListCounters(folders);
    if (!damage.isEmpty()) {
        // The medium did not give everything: no success is claimed.
        const QString heading = gone ? tr("Scanning Ended: the Source Stopped Answering")
                                     : tr("Scanning Completed with Read Errors");
        message->ScanCompleteLabel->setText(
            QStringLiteral("<html><body><p><span style=\"font-size:20pt; color:#ffffff;\">%1</span></p></body></html>")
                .arg(heading.toHtmlEscaped()));
    }
    if (!notices.isEmpty())
        text += QLatin1Char(' ') + notices.join(QStringLiteral(". ")) + QLatin1Char('.');
    message->DataFoundLabel->setWordWrap(true);
    message->DataFoundLabel->setText(text);
    message->show();
}

// Decides whether an entry is a row of the node given by key, kind and filter. Mode 1 asks for a
// parent and the right source, mode 3 for the deleted-list bit 0x04 as well. Mode 2 goes by type
// code and index bits, so key and filter have no effect there.
bool ScanResults::IsListedInFolder(const tagNTDIR& e, quint32 key, quint32 kind, quint32 filter, int mode)
{
    switch (mode) {
    case 1:
        return e.dwParentId != 0 && BelongsToSource(key, e, filter);
    case 2: {
        // How the entry is indexed in the file list, by the node's kind.
        static const quint8 kIndexBits[3] = {0x20, 0x40, 0x60};
        return e.dwFileTypeCode != 0 && kind <= 2 && (e.bFlags2 & 0x60) == kIndexBits[kind];
    }
    case 3:
        return (e.bFlags2 & 0x04) && e.dwParentId != 0 && BelongsToSource(key, e, filter);
    default:
        return false;
    }
}

bool ScanResults::FillListedRows(QTreeWidgetItem* item, bool slides, bool animate)
{
    const GlobalApp& app = App();
    // Everything needed from the item is read before the fill, which processes events; the item is
    // not used again.
    const quint32 key = item->text(FolderColumn::Id).toUInt();
    const quint32 kind = item->text(FolderColumn::Kind).toUInt();
    const quint32 filter = item->text(FolderColumn::FileSystem).toUInt();
    const QVariant check = item->data(0, Qt::CheckStateRole);
    // An item without a check box has no valid state; -1 matches neither case below, so its
    // entries keep their marks.
    const int folderState = check.isValid() ? check.toInt() : -1;
    const int mode = app.bListMode;
    // Row n must stay slide n while the flow is on show.
    m_pRightTree->setSortingEnabled(!(slides && app.bCoverFlowView));
    return FillFolderRows(
        key, 1, animate, [&](const tagNTDIR& e) { return IsListedInFolder(e, key, kind, filter, mode); },
        [&](tagNTDIR& e) {
            // A checked or unchecked folder passes its mark down; a partly
            // checked one shows each entry's own.
            if (folderState == Qt::Checked)
                SetEntryMark(e, mode, 2);
            else if (folderState == Qt::Unchecked)
                SetEntryMark(e, mode, 1);
            MyRightTreeWidgetItem* row = AddEntryRow(e);
            // In the file list an entry's parent is its type code, not the folder it lay in.
            if (mode == 2)
                row->setText(3, QString::number(e.dwFileTypeCode));
            // Slides are added in step with the rows and start without a picture; the entry id
            // lets CentreFlowOnCurrentRow find them.
            if (slides)
                m_pCoverFlow->addSlide(QImage(), e.dwId, row->text(0), e.bFileSystemCode);
            return row;
        });
}

void ScanResults::FillFolderContentsList(QTreeWidgetItem* item)
{
    if (!item || !BeginFill())
        return;
    if (!FillListedRows(item, false, true))
        return;
    UpdateHeaderCheckBox();
}

void ScanResults::FillCoverFlowAndList(QTreeWidgetItem* item)
{
    // The flow is cleared before BeginFill gets to refuse, so a running fill must be ruled out
    // first.
    if (!item || App().bFillingRightPane)
        return;
    m_pCoverFlowCaption->clear();
    m_PreviewThread.CancelThumbnails();
    m_pCoverFlow->clear();
    if (!BeginFill() || !FillListedRows(item, true, false))
        return;
    m_pCoverFlow->setCenterIndex(0);
    m_pCoverFlow->showSlide(0);
    CentreFlowOnCurrentRow();
}

// Takes the first selected row, else the first row. With no rows the id chosen earlier stays, and
// the search then goes by that.
void ScanResults::CentreFlowOnCurrentRow()
{
    GlobalApp& app = App();
    QTreeWidgetItem* current = nullptr;
    for (int i = 0; i < m_pRightTree->topLevelItemCount() && !current; ++i)
        if (m_pRightTree->topLevelItem(i)->isSelected())
            current = m_pRightTree->topLevelItem(i);
    if (!current)
        current = m_pRightTree->topLevelItem(0);
    if (current)
        app.dwCoverFlowEntryId = quint32(current->text(2).toULongLong());
    for (int n = 0; n < m_pCoverFlow->slideCount(); ++n) {
        if (m_pCoverFlow->slideId(n) == app.dwCoverFlowEntryId) {
            m_pCoverFlow->showSlide(n);
            m_pCoverFlowCaption->setText(m_pCoverFlow->slideName(n));
            break;
        }
    }
}

// Fills the icon list in two layouts, thumbnails of 62 pixels or a list with icons of 16. The item
// must not be null. BeginFill would clear the details rows, so only its test for a running fill is
// made here.
void ScanResults::FillIconList(QTreeWidgetItem* item)
{
    GlobalApp& app = App();
    if (app.bFillingRightPane)
        return;
    const quint32 key = item->text(FolderColumn::Id).toUInt();
    const quint32 kind = item->text(FolderColumn::Kind).toUInt();
    const quint32 filter = item->text(FolderColumn::FileSystem).toUInt();
    const int mode = app.bListMode;
    const bool icons = app.bThumbView;
    const int edge = icons ? 62 : 16;
    m_PreviewThread.CancelThumbnails();
    m_pIconList->clear();
    m_pIconList->setIconSize(QSize(edge, edge));
    m_pIconList->setMovement(QListView::Static);
    m_pIconList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pIconList->setWrapping(true);
    m_pIconList->setSpacing(icons ? 3 : 0);
    m_pThumbSlider->hide();
    const QFont font(QStringLiteral("Helvetica Neue"), 13);
    const QFontMetrics metrics(font);
    QListWidgetItem* lastFolder = nullptr;
    const bool filled = FillFolderRows(
        key, 1, false, [&](const tagNTDIR& e) { return IsListedInFolder(e, key, kind, filter, mode); },
        [&](tagNTDIR& e) {
            const QString name = e.pName ? QString::fromUtf16(e.pName, NameLength(e.pName)) : QString();
            QPixmap pixmap = GetEntryIcon(name, e.bAttributes, e.bFlags).pixmap(edge, edge, QIcon::Active);
            if (pixmap.isNull())
                pixmap = QPixmap(QStringLiteral(":/images/Resources/img_File.png")).scaled(edge, edge);
            const quint8 made = (e.bAttributes & 0x10) ? 1 : 0;   // a folder needs no thumbnail
            auto* shown = new ImageItem(e.bFileSystemCode, edge, edge, name, FormatSizeText(e.llSize), e.bAttributes,
                                        e.bFlags, made, mode == 2 ? e.dwFileTypeCode : e.dwParentId, e.dwId,
                                        QIcon(pixmap), metrics.elidedText(name, Qt::ElideMiddle, icons ? 100 : 300),
                                        m_pIconList);
            shown->setBackground(QColor(87, 87, 100));
            shown->setForeground(Qt::white);
            shown->setSizeHint(icons ? QSize(100, 90) : QSize(300, 22));
            shown->setFont(font);
            shown->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
            const quint8* mark = ListMark(e, mode);
            const Qt::CheckState check = !mark        ? Qt::Unchecked
                                         : *mark == 2 ? Qt::Checked
                                         : *mark == 3 ? Qt::PartiallyChecked
                                                      : Qt::Unchecked;
            // nMarkState counts differently from the stored mark: a mark of 3 becomes
            // PartiallyChecked and 2, a mark of 2 becomes Checked and 1, and a null or other mark
            // becomes Unchecked and 0.
            shown->nMarkState = check == Qt::Checked ? 1 : check == Qt::PartiallyChecked ? 2 : 0;
            shown->setCheckState(check);
            // The view follows the folders as they come. A scroll lays out the
            // whole list, and the list is drawn only between batches of 100, so
            // it goes to the last folder of each batch.
            if (e.bAttributes & 0x10)
                lastFolder = shown;
            // With folders as items 40 and 90 and files after them, item 100 scrolls to item 90.
            // The pointer is then cleared, so a batch without folders does not scroll back.
            if (lastFolder && m_pIconList->count() % 100 == 0) {
                m_pIconList->scrollToItem(lastFolder);
                lastFolder = nullptr;
            }
            return shown;
        });
    if (!filled)
        return;
    if (icons) {
        // Every fill starts at the smallest thumbnails; the slider's handler applies the size.
        m_pThumbSlider->setValue(1);
        m_pThumbSlider->show();
        m_pIconList->scrollToTop();
    } else if (m_pIconList->count() > 0) {
        SelectIconOfEntry(app.dwCoverFlowEntryId);
    }
    RequestThumbnailPass();
}

// The list view keeps the file last chosen in the cover flow; the first item otherwise.
void ScanResults::SelectIconOfEntry(quint32 id)
{
    // The list must not be empty, since the chosen item is used without a test; FillIconList
    // checks the count first. If no item has the id, the first one is chosen.
    QListWidgetItem* chosen = m_pIconList->item(0);
    for (int i = 0; i < m_pIconList->count(); ++i) {
        auto* item = dynamic_cast<ImageItem*>(m_pIconList->item(i));
        if (item && item->GetEntryId() == id) {
            chosen = item;
            break;
        }
    }
    m_pIconList->setCurrentItem(chosen);
    chosen->setSelected(true);
    m_pIconList->scrollToItem(chosen);
}
