#include "recovery/gui/results/CustomHeader.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/results/ResultViewsBusy.h"
#include "recovery/gui/results/ImageItem.h"
#include "recovery/gui/results/MyLeftTreeWidget.h"
#include "recovery/gui/results/MyListWidget.h"
#include "recovery/gui/results/MyRightTreeWidget.h"
#include "recovery/gui/results/ScanResults.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <utility>

namespace {

bool InDeletedList(const tagNTDIR& e) { return e.bFlags2 & 0x04; }

// Whether e is the entry a marking operation of the list mode looks for.
bool MatchesInList(const tagNTDIR& e, quint32 key, quint32 id, quint32 fileSystemCode, int mode)
{
    if (e.dwId != id)
        return false;
    switch (mode) {
    case 1:
        return ScanResults::BelongsToSource(key, e, fileSystemCode);
    case 2:
        return true;
    case 3:
        return InDeletedList(e) && ScanResults::BelongsToSource(key, e, fileSystemCode);
    default:
        return false;
    }
}

// A click lands on a row whether or not it hits the box: only a box that
// disagrees with the state code the marking last wrote is a change.
bool IsRealChange(Qt::CheckState state, int code)
{
    return (state == Qt::Checked && code != 1) || (state == Qt::Unchecked && code != 0);
}

bool IsRealChange(const QTreeWidgetItem* item, int codeColumn)
{
    return IsRealChange(item->checkState(0), item->text(codeColumn).toInt());
}

// State codes: "1" checked, "2" partly checked, "0" unchecked.
int CodeOf(Qt::CheckState state)
{
    return state == Qt::Checked ? 1 : state == Qt::PartiallyChecked ? 2 : 0;
}

void SetCheck(QTreeWidgetItem* item, Qt::CheckState state, int codeColumn)
{
    item->setCheckState(0, state);
    item->setText(codeColumn, QString::number(CodeOf(state)));
}

// Puts a box back to what its state code says; another code leaves it.
void RestoreFromCode(QTreeWidgetItem* item, int code)
{
    if (code == 1)
        item->setCheckState(0, Qt::Checked);
    else if (code == 2)
        item->setCheckState(0, Qt::PartiallyChecked);
    else if (code == 0)
        item->setCheckState(0, Qt::Unchecked);
}

void RestoreFromCode(QListWidgetItem* item, int code)
{
    if (code == 1)
        item->setCheckState(Qt::Checked);
    else if (code == 2)
        item->setCheckState(Qt::PartiallyChecked);
    else if (code == 0)
        item->setCheckState(Qt::Unchecked);
}

// The folder's mark for a check state: 2 marked, 3 partly, 1 unmarked.
quint8 FolderState(Qt::CheckState state)
{
    return state == Qt::Checked ? 2 : state == Qt::PartiallyChecked ? 3 : 1;
}

// The first folder-tree item, in pre-order, with that id and, when asked for,
// that file-system code.
QTreeWidgetItem* FindLeftItem(QTreeWidget* tree, quint32 id, const QString* fileSystemCode)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(1).toUInt() == id && (!fileSystemCode || (*it)->text(8) == *fileSystemCode))
            return *it;
    return nullptr;
}

// Whether p directly holds a file of the list whose mark is one of the two values.
bool HasDirectFileMarked(quint32 p, quint32 fileSystemCode, int mode, quint8 first, quint8 second)
{
    const auto& children = App().m_hashChildrenByParent;
    for (auto c = children.constFind(p); c != children.cend() && c.key() == p; ++c) {
        tagNTDIR* e = c.value();
        if (!e || IsFolder(*e) || (mode == 3 && !InDeletedList(*e)))
            continue;
        const bool under = mode == 2 ? e->dwFileTypeCode == p
                                     : e->dwParentId == p && ScanResults::BelongsToSource(p, *e, fileSystemCode);
        const quint8 mark = *ScanResults::ListMark(*e, mode);
        if (under && (mark == first || mark == second))
            return true;
    }
    return false;
}

bool HasChildInState(const QTreeWidgetItem* parent, Qt::CheckState first, Qt::CheckState second)
{
    for (int i = 0; i < parent->childCount(); ++i) {
        const Qt::CheckState state = parent->child(i)->checkState(0);
        if (state == first || state == second)
            return true;
    }
    return false;
}

} // namespace

quint32 ScanResults::GetListingKey(quint32 id, quint8 mask, quint8 fileSystemCode)
{
    const int mode = App().bListMode;
    if (mode < 1 || mode > 3)
        return 0;
    const tagNTDIR* e = FindListedEntry(id, mask, fileSystemCode);
    return !e ? 0 : mode == 2 ? e->dwFileTypeCode : e->dwParentId;
}

void ScanResults::SetEntryMark(tagNTDIR& entry, int mode, quint8 state)
{
    quint8* mark = ListMark(entry, mode);
    if (!mark)
        return;
    const bool wasCounted = *mark == 2;
    *mark = state;
    if (IsFolder(entry))
        return;
    // Counting by membership: a file unmarked twice (itself, then its folder)
    // leaves the totals once, so they never wrap.
    ListCounters& live = m_LiveMarkedCounters[mode - 1];
    if (state == 2 && !wasCounted) {
        live.files += 1;
        live.bytes += entry.llSize;
    } else if (state != 2 && wasCounted) {
        live.files -= qMin<quint32>(live.files, 1);
        live.bytes -= qMin<quint64>(live.bytes, entry.llSize);
    }
    if (state == 2)
        entry.bCountedIn = quint8(mode);
    else if (state == 1)
        entry.bCountedIn = 0;
}

void ScanResults::UpdateLinkListOnRightFileCheck(unsigned long fileId, char bCheckState, unsigned int nFileSystemType)
{
    const int mode = App().bListMode;
    const quint32 id = quint32(fileId);
    const quint32 key = GetListingKey(id, 0x20, quint8(nFileSystemType));
    const auto& children = App().m_hashChildrenByParent;
    for (auto c = children.constFind(key); c != children.cend() && c.key() == key; ++c) {
        tagNTDIR* e = c.value();
        if (e && !IsFolder(*e) && MatchesInList(*e, key, id, nFileSystemType, mode)) {
            SetEntryMark(*e, mode, quint8(bCheckState));
            return;
        }
    }
}

void ScanResults::UpdateLinkListOnFolderCheck(quint32 folderId, quint8 state, quint32 fileSystemCode)
{
    const int mode = App().bListMode;
    const quint32 key = GetListingKey(folderId, 0x10, quint8(fileSystemCode));
    const auto& children = App().m_hashChildrenByParent;
    for (auto c = children.constFind(key); c != children.cend() && c.key() == key; ++c) {
        tagNTDIR* e = c.value();
        if (e && MatchesInList(*e, key, folderId, fileSystemCode, mode)) {
            SetEntryMark(*e, mode, state);
            return;
        }
    }
}

void ScanResults::SetLeftTreeCheckState(quint8 state)
{
    GlobalApp& app = App();
    const Qt::CheckState check = state == 2 ? Qt::Checked : Qt::Unchecked;
    for (QTreeWidgetItemIterator it(m_pLeftTree); *it; ++it)
        (*it)->setCheckState(0, check);
    const int mode = app.bListMode;
    if (mode < 1 || mode > 3)
        return;
    ListCounters& live = m_LiveMarkedCounters[mode - 1];
    live = ListCounters();
    SetAllMarks(mode, state);
    if (state != 2)
        return;
    if (mode == 3)
        live = {m_dwFilteredFiles, app.dwScanCountB, m_qwFilteredBytes};
    else
        live = {app.dwFileCount, app.dwScanCountB, app.qwFoundSize};
}

void ScanResults::SetAllMarks(int mode, quint8 state)
{
    for (tagNTDIR* e : std::as_const(App().m_hashChildrenByParent)) {
        if (!e || (mode == 3 && !InDeletedList(*e)))
            continue;
        *ListMark(*e, mode) = state;
        e->bCountedIn = state == 2 ? quint8(mode) : 0;
    }
}

void ScanResults::CountMarkedFolders()
{
    const int mode = App().bListMode;
    if (mode < 1 || mode > 3)
        return;
    quint32 marked = 0;
    for (QTreeWidgetItemIterator it(m_pLeftTree); *it; ++it)
        if ((*it)->checkState(0) != Qt::Unchecked)
            ++marked;
    ListCounters& live = m_LiveMarkedCounters[mode - 1];
    live.folders = marked;
    if (marked != 0)
        return;
    // No folder left checked: a file that no folder shows (one of another file
    // system under a shared id) leaves the selection too, or the totals would
    // count it while they read 0.
    if (live.files != 0 || live.bytes != 0)
        SetAllMarks(mode, 1);
    live = ListCounters();
}

void ScanResults::UpdateHeaderCheckBox()
{
    int all = 0;
    int checked = 0;
    int partly = 0;
    for (QTreeWidgetItemIterator it(m_pRightTree); *it; ++it) {
        ++all;
        const Qt::CheckState state = (*it)->checkState(0);
        checked += state == Qt::Checked;
        partly += state == Qt::PartiallyChecked;
    }
    auto* header = qobject_cast<CustomHeader*>(m_pRightTree->header());
    if (!header)
        return;
    header->CheckBox()->setCheckState(all > 0 && checked == all   ? Qt::Checked
                                      : checked == 0 && partly == 0 ? Qt::Unchecked
                                                                    : Qt::PartiallyChecked);
}

void ScanResults::BuildIconList()
{
    m_pIconList = new MyListWidget(m_pRightPanel);
    m_pIconList->hide();
    connect(m_pIconList, &MyListWidget::RecoverMenuWanted, this, &ScanResults::ShowRecoverMenu);
    m_pRightLayout->addWidget(m_pIconList, 9, 0);
    m_pLoadingMovie = new QMovie(QStringLiteral(":/images/RecoverPage/img_Loading.gif"), QByteArray(), this);
}

void ScanResults::ConnectMarkSignals()
{
    connect(m_pRightTree, &QTreeWidget::itemClicked, this, &ScanResults::CheckedRightTreeWidgetItem);
    connect(m_pRightTree, &MyRightTreeWidget::SpacePressed, this, &ScanResults::OnRightTreeKeySpace);
    connect(m_pLeftTree, &QTreeWidget::itemClicked, this, &ScanResults::OnRightTreeWidgetItemShow);
    connect(m_pLeftTree, &MyLeftTreeWidget::SpacePressed, this, &ScanResults::OnLeftTreeKeySpace);
    connect(m_pIconList, &QListWidget::itemClicked, this, &ScanResults::ListItemSelectionChanged);
    connect(m_pIconList, &MyListWidget::SpacePressed, this, &ScanResults::OnListKeySpace);
    connect(this, &ScanResults::SetCheckUNCHECKEDListAfterSave, this, &ScanResults::OnSetCheckUNCHECKEDListAfterSave);
    connect(this, &ScanResults::SetCheckUNCHECKEDDirAfterSave, this, &ScanResults::OnSetCheckUNCHECKEDDirAfterSave);
    connect(this, &ScanResults::StatusUpdateAfterSave, this, &ScanResults::OnSetStatusUpdateAfterSave);
}

void ScanResults::EnableRecoverButtons()
{
    RecoverButton->setEnabled(true);
    m_Chrome.forward->setEnabled(true);
}

void ScanResults::PublishMarkedTotals()
{
    const int mode = App().bListMode;
    if (mode < 1 || mode > 3)
        return;
    m_MarkedCounters[mode - 1] = m_LiveMarkedCounters[mode - 1];
    App().m_CurrentMarkedTotals = m_LiveMarkedCounters[mode - 1];
}

void ScanResults::CheckedRightTreeWidgetItem(QTreeWidgetItem* pItem, int col)
{
    if (pItem && ResultViewsBusy()) {
        RestoreFromCode(pItem, pItem->text(11).toInt());
        return;
    }
    const bool changed = pItem && IsRealChange(pItem, 11);
    if (changed)
        EnableRecoverButtons();
    if (changed && col == 0) {
        const QString kind = pItem->text(1).trimmed();
        const bool checked = pItem->checkState(0) == Qt::Checked;
        const QString fileSystemCode = pItem->text(15);
        if (kind == tr("File") || kind == tr("Deleted File")) {
            UpdateLinkListOnRightFileCheck(pItem->text(2).toULong(), checked ? 2 : 1, fileSystemCode.toUInt());
            pItem->setText(11, checked ? QStringLiteral("1") : QStringLiteral("0"));
            if (QTreeWidgetItem* folder = FindLeftItem(m_pLeftTree, pItem->text(3).toUInt(), &fileSystemCode)) {
                // The folder follows its rows: all alike, or partly checked.
                const bool mixed = checked ? HasChildInState(m_pRightTree->invisibleRootItem(), Qt::Unchecked,
                                                             Qt::PartiallyChecked)
                                           : HasChildInState(m_pRightTree->invisibleRootItem(), Qt::Checked,
                                                             Qt::PartiallyChecked);
                const Qt::CheckState state = mixed ? Qt::PartiallyChecked : pItem->checkState(0);
                SetCheck(folder, state, 5);
                UpdateLinkListOnFolderCheck(folder->text(1).toUInt(), FolderState(state), folder->text(8).toUInt());
                PropagateCheckUp(folder);
            }
        } else if (kind == tr("Folder") || kind == tr("Deleted Folder")) {
            const bool anySystem = App().bListMode == 2;
            QTreeWidgetItem* folder =
                FindLeftItem(m_pLeftTree, pItem->text(2).toUInt(), anySystem ? nullptr : &fileSystemCode);
            pItem->setText(11, QString::number(CodeOf(pItem->checkState(0))));
            if (folder) {
                folder->setCheckState(0, pItem->checkState(0));
                PropagateCheckDown(folder);
            }
        }
        CountMarkedFolders();
    }
    PublishMarkedTotals();
    PropagateCheckToList();
    ShowMarkedStatus();
    UpdateHeaderCheckBox();
}

void ScanResults::OnRightTreeKeySpace()
{
    for (QTreeWidgetItemIterator it(m_pRightTree); *it; ++it) {
        if ((*it)->isSelected()) {
            CheckedRightTreeWidgetItem(*it, 0);
            return;
        }
    }
}

// Space on a folder does what a click on it does: its marks follow its box.
void ScanResults::OnLeftTreeKeySpace()
{
    for (QTreeWidgetItemIterator it(m_pLeftTree); *it; ++it) {
        if ((*it)->isSelected()) {
            OnRightTreeWidgetItemShow(*it, 0);
            return;
        }
    }
}

void ScanResults::PropagateCheckDown(QTreeWidgetItem* item)
{
    const Qt::CheckState check = item->checkState(0);
    if (item->text(2).toUInt() == 0) {
        if (check != Qt::PartiallyChecked)
            SetLeftTreeCheckState(check == Qt::Checked ? 2 : 1);
        WriteMarkCodes();
        return;
    }
    const quint8 state = FolderState(check);
    UpdateLinkListOnFolderCheck(item->text(1).toUInt(), state, item->text(8).toUInt());
    if (state != 3)
        MarkFolderSubtree(item, state);
    PropagateCheckUp(item);
    WriteMarkCodes();
}

void ScanResults::PropagateCheckUp(QTreeWidgetItem* item)
{
    const int mode = App().bListMode;
    // Files are no items of the folder tree: a parent also looks at the marks
    // of the files it holds itself.
    for (QTreeWidgetItem* parent = item->parent(); parent && item->text(2).toUInt() != 0;
         item = parent, parent = item->parent()) {
        const quint32 p = parent->text(1).toUInt();
        const quint32 fileSystemCode = parent->text(8).toUInt();
        bool mixed;
        if (item->checkState(0) == Qt::Unchecked)
            mixed = HasChildInState(parent, Qt::Checked, Qt::PartiallyChecked) ||
                    HasDirectFileMarked(p, fileSystemCode, mode, 2, 3);
        else
            mixed = HasChildInState(parent, Qt::Unchecked, Qt::PartiallyChecked) ||
                    HasDirectFileMarked(p, fileSystemCode, mode, 1, 3);
        const Qt::CheckState state = mixed ? Qt::PartiallyChecked : item->checkState(0) == Qt::Unchecked
                                                                        ? Qt::Unchecked
                                                                        : Qt::Checked;
        parent->setCheckState(0, state);
        if (mixed)
            parent->setText(5, QStringLiteral("2"));
        UpdateLinkListOnFolderCheck(p, FolderState(state), fileSystemCode);
    }
}

void ScanResults::MarkFolderSubtree(QTreeWidgetItem* item, int state)
{
    GlobalApp& app = App();
    const int mode = app.bListMode;
    if (mode < 1 || mode > 3)
        return;
    const quint32 folderId = item->text(1).toUInt();
    const QString fileSystemText = item->text(8);
    const quint32 fileSystemCode = fileSystemText.toUInt();
    const Qt::CheckState check = state == 2 ? Qt::Checked : Qt::Unchecked;

    m_pPreviewPicture->clear();
    m_pPreviewPicture->show();
    m_pPreviewPicture->setMovie(m_pLoadingMovie);
    m_pLoadingMovie->start();
    app.bMarkingFolder = 1;

    // The first item of each (id, file-system code) in pre-order, found once
    // instead of one search of the tree per sub-folder.
    QHash<QPair<quint32, QString>, QTreeWidgetItem*> first;
    for (QTreeWidgetItemIterator it(m_pLeftTree); *it; ++it) {
        const QPair<quint32, QString> key((*it)->text(1).toUInt(), (*it)->text(8));
        if (!first.contains(key))
            first.insert(key, *it);
    }

    QList<quint32> work{folderId};
    // Folder links come from the volume: a folder listed under its own
    // descendant is walked once, not for ever.
    QSet<quint32> queued{folderId};
    const auto& children = app.m_hashChildrenByParent;
    for (qsizetype i = 0; i < work.size(); ++i) {
        const quint32 f = work.at(i);
        const QList<tagNTDIR*> list = children.values(f);
        if (i < 4)
            QCoreApplication::processEvents();
        for (tagNTDIR* h : list) {
            if (!h)
                continue;
            const bool belongs = BelongsToSource(f, *h, fileSystemCode);
            const bool markIt = mode == 2 || (belongs && (mode == 1 || InDeletedList(*h)));
            if (IsFolder(*h) && markIt) {
                QTreeWidgetItem* found = first.value({h->dwId, QString::number(h->bFileSystemCode)});
                if (found)
                    found->setCheckState(0, check);
                const bool walk = mode != 2 || found;
                if (walk && !queued.contains(h->dwId)) {
                    queued.insert(h->dwId);
                    work.append(h->dwId);
                }
            }
            if (markIt)
                SetEntryMark(*h, mode, quint8(state));
        }
    }

    app.bMarkingFolder = 0;
    m_pLoadingMovie->stop();
    m_pPreviewPicture->clear();
    m_pPreviewPicture->setAlignment(Qt::AlignCenter);
    m_pPreviewPicture->setPixmap(QPixmap(QStringLiteral(":/images/Resources/img_ClickToPreview.png")));
}

void ScanResults::PropagateCheckToList()
{
    const GlobalApp& app = App();
    if (app.bBusy || app.bResizingThumbs || app.bMarkingFolder)
        return;
    EnableRecoverButtons();
    RecoverButton->show();
    WriteMarkCodes();
}

void ScanResults::WriteMarkCodes()
{
    for (QTreeWidgetItemIterator it(m_pLeftTree); *it; ++it)
        (*it)->setText(5, QString::number(CodeOf((*it)->checkState(0))));
}

void ScanResults::OnRightTreeWidgetItemShow(QTreeWidgetItem* item, int)
{
    if (!item)
        return;
    if (ResultViewsBusy()) {
        RestoreFromCode(item, item->text(5).toInt());
        return;
    }
    GlobalApp& app = App();
    const bool changed = IsRealChange(item, 5);
    if (changed) {
        app.m_CurrentMarkedTotals = ListCounters();
        EnableRecoverButtons();
        m_pBottomMessage->clear();
        PropagateCheckDown(item);
        CountMarkedFolders();
    }
    ShowFolderContents(item, changed);
    PublishMarkedTotals();
    ShowMarkedStatus();
    if (changed)
        PropagateCheckToList();
}

void ScanResults::ShowFolderContents(QTreeWidgetItem* item, bool changed)
{
    const GlobalApp& app = App();
    const quint32 id = item->text(1).toUInt();
    if (app.bThumbView || app.bColumnView) {
        for (int i = 0; i < m_pIconList->count(); ++i) {
            const auto* shown = dynamic_cast<const ImageItem*>(m_pIconList->item(i));
            if (shown && shown->GetParentId() == id) {
                if (changed)
                    SetIconListCheckStates(item->text(5).toInt());
                return;
            }
        }
    }
    ShowItemContents(item);
}

void ScanResults::SetIconListCheckStates(int kind)
{
    const Qt::CheckState check = kind == 1 ? Qt::Checked : kind == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
    for (int i = 0; i < m_pIconList->count(); ++i) {
        if (auto* item = dynamic_cast<ImageItem*>(m_pIconList->item(i))) {
            item->nMarkState = CodeOf(check);
            item->setCheckState(check);
        }
    }
}

void ScanResults::ListItemSelectionChanged(QListWidgetItem* Listitem)
{
    auto* item = dynamic_cast<ImageItem*>(Listitem);
    if (!item)
        return;
    if (ResultViewsBusy()) {
        RestoreFromCode(item, item->nMarkState);
        return;
    }
    GlobalApp& app = App();
    const int mode = app.bListMode;
    if (IsRealChange(item->checkState(), item->nMarkState) && mode >= 1 && mode <= 3) {
        const bool checked = item->checkState() == Qt::Checked;
        item->nMarkState = checked ? 1 : 0;
        const quint32 id = item->GetEntryId();
        const auto& byId = app.m_hashEntryById;
        for (auto it = byId.constFind(id); it != byId.cend() && it.key() == id; ++it) {
            tagNTDIR* e = it.value();
            if (e && !IsFolder(*e) && e->bFileSystemCode == item->GetFileSystemType() &&
                (mode != 3 || InDeletedList(*e)))
                SetEntryMark(*e, mode, checked ? 2 : 1);
        }
        SyncListCheckToTree(item);
    }
    PublishMarkedTotals();
    PropagateCheckToList();
    ShowMarkedStatus();
}

void ScanResults::SyncListCheckToTree(QListWidgetItem* Listitem)
{
    auto* item = dynamic_cast<ImageItem*>(Listitem);
    if (!item || App().bBusy)
        return;
    const Qt::CheckState check = item->checkState();
    const QString fileSystemCode = QString::number(item->GetFileSystemType());
    const bool anySystem = App().bListMode == 2;
    if (item->GetAttributes() & 0x10) {
        // Only a folder has an item of its own in the folder tree; a file of
        // another file system may share the id.
        if (QTreeWidgetItem* folder =
                FindLeftItem(m_pLeftTree, item->GetEntryId(), anySystem ? nullptr : &fileSystemCode)) {
            folder->setCheckState(0, check);
            item->nMarkState = CodeOf(check);
            PropagateCheckDown(folder);
        }
    } else {
        item->nMarkState = check == Qt::Checked ? 1 : 0;
        UpdateLinkListOnRightFileCheck(item->GetEntryId(), check == Qt::Checked ? 2 : 1, item->GetFileSystemType());
    }
    if (check != Qt::PartiallyChecked && m_pIconList->count() > 0) {
        // The folder shown follows its items: all alike, or partly checked.
        const ImageItem* other = nullptr;
        for (int i = 0; i < m_pIconList->count() && !other; ++i) {
            const auto* candidate = dynamic_cast<const ImageItem*>(m_pIconList->item(i));
            const Qt::CheckState state = candidate ? candidate->checkState() : check;
            if (candidate && state != check)
                other = candidate;
        }
        const auto* firstItem = dynamic_cast<const ImageItem*>(m_pIconList->item(0));
        const ImageItem* used = other ? other : firstItem;
        QTreeWidgetItem* folder = used ? FindLeftItem(m_pLeftTree, used->GetParentId(), nullptr) : nullptr;
        if (folder) {
            const Qt::CheckState state = other ? Qt::PartiallyChecked : check;
            folder->setCheckState(0, state);
            UpdateLinkListOnFolderCheck(folder->text(1).toUInt(), FolderState(state), used->GetFileSystemType());
            PropagateCheckUp(folder);
        }
    }
    CountMarkedFolders();
}

void ScanResults::OnListKeySpace()
{
    const QList<QListWidgetItem*> selected = m_pIconList->selectedItems();
    if (!selected.isEmpty())
        ListItemSelectionChanged(selected.first());
}
