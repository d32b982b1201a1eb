/*
 * Builds and shows the deleted list, made of deleted and raw-found files and the folders above
 * them. OnFilteredList shows an existing list again or starts m_FilterThread, and OnFilterStart
 * does the building. BuildFilterList marks the entries and tags the classic list's items; the
 * filtered tree is then pruned, checked and matched with its entries, in an order that counts
 * because later steps read what earlier ones left. The result is held in bit 0x04 of bFlags2 and
 * in bCheckStateFiltered.
 */
#include "recovery/gui/results/FileMask.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/results/MyLeftTreeWidget.h"
#include "recovery/gui/results/MyListWidget.h"
#include "recovery/gui/results/ScanResults.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <vector>

namespace {

// A bit of bFlags2. The same value in bFlags means something else: there it marks a raw-found
// file.
constexpr quint8 kDeletedListBit = 0x04;

void ProcessEvents()
{
    QCoreApplication::processEvents();
}

// The deleted-list mark of a folder as the user left its item.
quint8 FilteredMark(Qt::CheckState state)
{
    switch (state) {
    case Qt::Unchecked: return 1;
    case Qt::PartiallyChecked: return 3;
    default: return 2;
    }
}

// An item kept ("4") has every ancestor kept, so the climb ends at the first
// item already kept.
void KeepWithAncestors(QTreeWidgetItem* item)
{
    // A null item ends the loop at once, so an id without an item changes nothing. The climb may
    // stop early only because all items were tagged 5 beforehand.
    for (; item && item->text(FolderColumn::Filter) != QLatin1String("4"); item = item->parent())
        item->setText(FolderColumn::Filter, QStringLiteral("4"));
}

} // namespace

// Folders never pass, whatever their flags; they come into the list through the files below them.
bool ScanResults::IsDeletedFile(const tagNTDIR& entry)
{
    return !IsFolder(entry) && (entry.bFlags & 0x01);
}

bool ScanResults::IsRawFoundFile(const tagNTDIR& entry)
{
    return !IsFolder(entry) && (entry.bFlags & 0x04);
}

// Works on the entry listed under the key from GetListingKey and stops at the first match of id
// and file system. Only the one bit changes: flags of 0x41 become 0x45 with bit 1, and 0x45 become
// 0x41 with bit 0.
void ScanResults::SetDeletedListBit(quint32 id, quint8 bit, quint8 mask, quint8 fileSystemCode)
{
    const quint32 key = GetListingKey(id, mask, fileSystemCode);
    const auto& children = App().m_hashChildrenByParent;
    // Equal keys of the multi-hash lie together, so the run ends at the first other key.
    for (auto it = children.constFind(key); it != children.cend() && it.key() == key; ++it) {
        tagNTDIR* e = it.value();
        if (e && e->dwId == id && e->bFileSystemCode == fileSystemCode) {
            e->bFlags2 = quint8((e->bFlags2 & ~kDeletedListBit) | ((bit & 1) ? kDeletedListBit : 0));
            return;
        }
    }
}

void ScanResults::ClearDeletedListBits()
{
    GlobalApp& app = App();
    // Only noted ids are visited, not the whole result. An id may occur in both lists; the second
    // visit finds the bit clear and leaves the mark and count alone.
    const QList<quint32> ids = m_MarkedIds + app.m_hashIdMap.keys();
    for (const quint32 id : ids) {
        for (tagNTDIR* e : app.m_hashEntryById.values(id)) {
            if (!e)
                continue;
            if (e->bFlags2 & kDeletedListBit) {
                e->bCheckStateFiltered = 1;
                e->bCountedIn = 0;
            }
            e->bFlags2 &= quint8(~kDeletedListBit);
            SetDeletedListBit(id, 0, e->bAttributes, e->bFileSystemCode);
        }
    }
    app.m_hashIdMap.clear();
}

// Removes the dropped items with their sub-trees; the walk goes on with the
// items after each removed one.
void ScanResults::ClearFilterMarks()
{
    // A stack of items still to be searched takes the place of recursion. Only kept items are
    // pushed, so no pointer on it can belong to a deleted sub-tree.
    std::vector<QTreeWidgetItem*> pending{m_pFilteredListTree->invisibleRootItem()};
    while (!pending.empty()) {
        QTreeWidgetItem* parent = pending.back();
        pending.pop_back();
        // Backwards, because taking a child out moves those after it down by one.
        for (int i = parent->childCount() - 1; i >= 0; --i) {
            QTreeWidgetItem* child = parent->child(i);
            if (child->text(FolderColumn::Filter).toInt() == 5)
                delete parent->takeChild(i);
            else
                pending.push_back(child);
        }
    }
}

void ScanResults::CheckFilteredItems()
{
    // UpdateFilteredFolders reads these check states, so this has to run before it.
    for (QTreeWidgetItemIterator it(m_pFilteredListTree); *it; ++it) {
        (*it)->setCheckState(0, Qt::Checked);
        (*it)->setText(FolderColumn::State, QStringLiteral("1"));
    }
}

// Puts the files (or folders) of an id and file system into the deleted
// list: the found file with the live files that share its id, or its folder.
void ScanResults::MarkFilteredEntries(quint32 id, quint8 fileSystemCode, bool folders)
{
    GlobalApp& app = App();
    for (tagNTDIR* e : app.m_hashEntryById.values(id)) {
        if (!e || IsFolder(*e) != folders || e->bFileSystemCode != fileSystemCode)
            continue;
        e->bFlags2 |= kDeletedListBit;
        e->bCheckStateFiltered = 2;
        SetDeletedListBit(id, 1, e->bAttributes, e->bFileSystemCode);
        app.m_hashIdMap.insert(id, id);
        if (folders) {
            // The id is added for each file found, so 50 files in a folder add it 50 times;
            // KeepWithAncestors ends at once on a repeat.
            app.m_listIds.append(id);
        } else {
            ++m_dwFilteredFiles;
            m_qwFilteredBytes += e->llSize;
        }
    }
}

// Every item of the classic list's store is dropped ("5") but the folders
// that hold a found file and their ancestors ("4"). Ids repeat across file
// systems: the first item in pre-order with the id is the one kept.
void ScanResults::MarkNormalListForFilter()
{
    const QList<quint32>& parents = App().m_listIds;
    QHash<quint32, QTreeWidgetItem*> firstById;
    // All items get 5 in this first pass, before any gets 4, or a kept item could be dropped
    // again.
    for (QTreeWidgetItemIterator it(m_pDeletedListTree); *it; ++it) {
        (*it)->setText(FolderColumn::Filter, QStringLiteral("5"));
        const quint32 id = (*it)->text(FolderColumn::Id).toUInt();
        if (!firstById.contains(id))
            firstById.insert(id, *it);
    }
    QProgressBar* bar = m_pFileMask->ui.progressBar;
    bar->reset();
    bar->show();
    bar->setMaximum(int(qMin<qsizetype>(parents.size(), INT_MAX)));
    for (qsizetype l = 0; l < parents.size(); ++l) {
        if (l % 50 == 0) {
            bar->setValue(int(qMin<qsizetype>(l, INT_MAX)));
            ProcessEvents();
        }
        KeepWithAncestors(firstById.value(parents.at(l)));
    }
}

void ScanResults::BuildFilterList()
{
    GlobalApp& app = App();
    app.m_listIds.clear();
    // A copy of the keys, which stays as it is while events run and marks are set.
    const QList<quint32> ids = app.m_hashEntryById.uniqueKeys();
    m_dwFilteredFiles = 0;
    m_qwFilteredBytes = 0;
    QProgressBar* bar = m_pFileMask->ui.progressBar;
    bar->reset();
    bar->show();
    bar->setMaximum(int(qMin<qsizetype>(ids.size(), INT_MAX)));
    bool previousCleared = false;
    for (qsizetype j = 0; j < ids.size(); ++j) {
        // One entry of an id and file system marks them all: a second one
        // would count the same files again.
        QList<quint8> filedCodes;
        for (const tagNTDIR* found : app.m_hashEntryById.values(ids.at(j))) {
            if (!found || !(IsDeletedFile(*found) || IsRawFoundFile(*found)))
                continue;
            if (!previousCleared) {
                // Old marks go just before the first new one is set; later in the pass the new
                // marks would be wiped too.
                ClearDeletedListBits();
                previousCleared = true;
            }
            if (j < 20 || j % 50 == 0) {
                ProcessEvents();
                bar->setValue(int(qMin<qsizetype>(j, INT_MAX)));
            }
            const quint8 fileSystemCode = found->bFileSystemCode;
            // With two deleted files of id 9 and code 2, the first marks and counts both and the
            // second is skipped. The folder call stays outside the test, as the files may have
            // different parents.
            if (!filedCodes.contains(fileSystemCode)) {
                filedCodes.append(fileSystemCode);
                MarkFilteredEntries(found->dwId, fileSystemCode, false);
            }
            MarkFilteredEntries(found->dwParentId, fileSystemCode, true);
        }
    }
    if (!app.m_listIds.isEmpty())
        MarkNormalListForFilter();
    bar->reset();
    bar->hide();
}

void ScanResults::UpdateFilteredFolders()
{
    GlobalApp& app = App();
    m_MarkedIds.clear();
    for (QTreeWidgetItemIterator it(m_pFilteredListTree); *it; ++it) {
        QTreeWidgetItem* item = *it;
        if (item->text(FolderColumn::Filter).toInt() == 1)
            continue;
        item->setText(FolderColumn::Filter, QStringLiteral("1"));
        const quint32 id = item->text(FolderColumn::Id).toUInt();
        const quint32 fileSystemCode = item->text(FolderColumn::FileSystem).toUInt();
        for (tagNTDIR* e : app.m_hashEntryById.values(id)) {
            if (!e || !IsFolder(*e) || !BelongsToSource(id, *e, fileSystemCode))
                continue;
            ProcessEvents();
            e->bFlags2 |= kDeletedListBit;
            e->bCheckStateFiltered = 2;
            SetDeletedListBit(id, 1, e->bAttributes, e->bFileSystemCode);
            // The final mark follows the item's box, so a partly checked folder ends with 3.
            e->bCheckStateFiltered = FilteredMark(item->checkState(0));
            m_MarkedIds.append(id);
        }
    }
}

void ScanResults::SetMaskText(const QString& text)
{
    m_pFileMask->ui.SearchLabel->setText(text);
}

void ScanResults::OnFilteredList()
{
    if (!StartListSwitch(3))
        return;
    QScopedValueRollback<bool> switching(m_bSwitchingList, true);
    if (HasFilteredListItems()) {
        BeginListSwitch(3);
        ShowFilteredList();
        RefillRightPane();
        if (QTreeWidgetItem* first = m_pLeftTree->topLevelItem(0))
            first->setExpanded(true);
        if (CountLeftTreeItems() == 0)
            ShowEmptyListMessage();
        // Totals of 0 are taken to mean that no count is at hand, so the files are counted from
        // the tree.
        if (m_dwFilteredFiles != 0 || m_qwFilteredBytes != 0)
            ShowListStatus();
        else
            RecountFilteredFiles();
    } else {
        m_MarkedIds.clear();
        m_pFileMask->setWindowModality(Qt::ApplicationModal);
        m_pFileMask->show();
        ProcessEvents();
        ParkShownList();
        m_pBottomMessage->clear();
        m_bFilterPending = true;
        m_FilterThread.start(QThread::InheritPriority);
    }
    HoldToolBarForFill(false);
}

// The deleted list's totals counted again from the list on show.
void ScanResults::RecountFilteredFiles()
{
    const auto& children = App().m_hashChildrenByParent;
    m_dwFilteredFiles = 0;
    m_qwFilteredBytes = 0;
    for (QTreeWidgetItemIterator it(m_pLeftTree); *it; ++it) {
        const quint32 id = (*it)->text(FolderColumn::Id).toUInt();
        const quint32 fileSystemCode = (*it)->text(FolderColumn::FileSystem).toUInt();
        // Goes by the entries listed under each shown folder, not by their own id. A file must be
        // marked and belong to the folder's file system to count, since folders of two file
        // systems can share an id.
        for (auto e = children.constFind(id); e != children.cend() && e.key() == id; ++e) {
            const tagNTDIR* entry = e.value();
            if (entry && !IsFolder(*entry) && (entry->bFlags2 & kDeletedListBit) &&
                BelongsToSource(id, *entry, fileSystemCode)) {
                ++m_dwFilteredFiles;
                m_qwFilteredBytes += entry->llSize;
            }
        }
    }
    const int folders = CountLeftTreeItems();
    App().strSummaryFiltered = SummaryText(m_dwFilteredFiles, folders, m_qwFilteredBytes, true);
    StoreListCounters(folders);
    ShowMarkedStatus();
}

void ScanResults::OnFilterStart()
{
    GlobalApp& app = App();
    QScopedValueRollback<bool> switching(m_bSwitchingList, true);
    m_bFilterPending = false;
    CheckListButton(3);
    app.bListMode = 3;
    m_pFileMask->StartAnimation();
    SetMaskText(tr("Creating fresh filter list..."));
    m_pFileMask->show();
    ProcessEvents();
    ProcessEvents();
    BuildFilterList();
    // Without a folder to hang files on there is nothing to show, so the views are emptied and the
    // pruning is left out.
    if (app.m_listIds.isEmpty()) {
        m_pRightTree->clear();
        m_pLeftTree->clear();
        m_pIconList->clear();
        m_pBottomMessage->clear();
        m_pPreviewPicture->clear();
    } else {
        SetMaskText(tr("Removing duplicate entries..."));
        TakeItemsForFilter();
        SetMaskText(tr("Filtering files..."));
        ClearFilterMarks();
        SetMaskText(tr("Marking items..."));
        CheckFilteredItems();
        SetMaskText(tr("Updating list..."));
        // The marks must stand before RefillRightPane, since rows of this list are chosen by their
        // bit.
        UpdateFilteredFolders();
        ShowFilteredList();
        RefillRightPane();
        if (QTreeWidgetItem* first = m_pLeftTree->topLevelItem(0))
            first->setExpanded(true);
    }
    m_pFileMask->StopAnimation();
    m_pFileMask->close();
    const int folders = CountLeftTreeItems();
    if (folders == 0)
        ShowEmptyListMessage();
    // With no files the former summary text and counters stay as they are.
    if (m_dwFilteredFiles != 0) {
        app.strSummaryFiltered = SummaryText(m_dwFilteredFiles, folders, m_qwFilteredBytes, true);
        StoreListCounters(folders);
        ShowMarkedStatus();
    }
}
