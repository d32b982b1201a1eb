#include "recovery/gui/results/FindFile.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/results/ImageItem.h"
#include "recovery/gui/results/MyLeftTreeWidget.h"
#include "recovery/gui/results/MyListWidget.h"
#include "recovery/gui/results/ScanResults.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QMutexLocker>
#include <QTreeWidgetItemIterator>

FindFile::FindFile() : QObject(nullptr) {}

void FindFile::Find(const QString& text)
{
    m_bNewSearch = true;
    App().dwFindValue = 0;
    SearchEntries(text);
    m_bNewSearch = false;
}

void FindFile::FindNext(const QString& text)
{
    m_bNewSearch = false;
    if (!text.isEmpty())
        SearchEntries(text);
}

bool FindFile::BelongsToList(quint32 key, const tagNTDIR& e, int listMode)
{
    switch (listMode) {
    case 1:
        return key == e.dwParentId && (e.dwId || e.dwParentId);
    case 2:
        return key == e.dwFileTypeCode && (e.dwId || e.dwFileTypeCode);
    case 3:
        return (e.bFlags2 & 0x04) && key == e.dwParentId;
    default:
        return false;
    }
}

// Scanners insert into the index under the result lock; the walk holds it so
// that it never meets a hash in the middle of a rehash.
tagNTDIR* FindFile::WalkIndex(const QString& text)
{
    GlobalApp& app = App();
    QMutexLocker lock(&ResultLock());
    const auto& index = app.m_hashChildrenByParent;
    const qint64 start = app.dwFindValue;
    if (start < 0 || start >= index.size()) {
        app.dwFindValue = qint32(index.size());
        return nullptr;
    }
    auto it = index.cbegin();
    std::advance(it, start);
    qint64 visited = 0;
    tagNTDIR* hit = nullptr;
    for (; it != index.cend() && !hit; ++it) {
        ++visited;
        const tagNTDIR* e = it.value();
        if (!e || !BelongsToList(it.key(), *e, app.bListMode))
            continue;
        const QString name = e->pName ? QString::fromUtf16(e->pName, ResultStore::NameLength(e->pName)) : QString();
        if (name.contains(text, Qt::CaseInsensitive))
            hit = it.value();
    }
    app.dwFindValue = qint32(start + visited);
    return hit;
}

void FindFile::SearchEntries(const QString& text)
{
    if (ScanResults* window = App().m_pScanResults)
        window->DetailsList()->clearSelection();
    m_bFound = false;
    if (text.isEmpty())
        return;
    tagNTDIR* hit = WalkIndex(text);
    m_bFound = hit != nullptr;
    if (m_bFound) {
        ShowFoundEntry(hit);
        emit ShowFindNext();
        return;
    }
    emit InfoSignal(m_bNewSearch ? tr("No matching entries found.") : tr("No more matching entries found."));
    emit ClearSearchBox();
}

namespace {

// The id of the folder-tree node that lists the entry in the list on show.
bool ListingNodeId(const tagNTDIR& e, int listMode, quint32* id)
{
    const bool folder = e.bAttributes & 0x10;
    switch (listMode) {
    case 1:
        *id = folder ? e.dwId : e.dwParentId;
        return true;
    case 2:
        *id = folder ? e.dwId : e.dwFileTypeCode;
        return true;
    case 3:
        *id = folder ? e.dwId : e.dwParentId;
        return e.bFlags2 & 0x04;
    default:
        return false;
    }
}

void SelectRow(QTreeWidget* rows, quint32 id)
{
    for (QTreeWidgetItemIterator it(rows); *it; ++it) {
        if ((*it)->text(2).toUInt() == id) {
            (*it)->setSelected(true);
            rows->setCurrentItem(*it);
            rows->scrollToItem(*it);
            return;
        }
    }
}

void SelectIcon(QListWidget* icons, quint32 id)
{
    for (int i = 0; i < icons->count(); ++i) {
        auto* item = dynamic_cast<ImageItem*>(icons->item(i));
        if (item && item->GetEntryId() == id) {
            item->setSelected(true);
            icons->setCurrentItem(item);
            icons->scrollToItem(item);
            return;
        }
    }
}

}  // namespace

void FindFile::ShowFoundEntry(tagNTDIR* entry)
{
    GlobalApp& app = App();
    ScanResults* window = app.m_pScanResults;
    if (!entry || !window)
        return;
    MyLeftTreeWidget* folders = window->FolderTree();
    folders->clearSelection();
    quint32 nodeId = 0;
    QTreeWidgetItem* node = ListingNodeId(*entry, app.bListMode, &nodeId) ? folders->FindItemById(nodeId) : nullptr;
    if (!node)
        return;
    node->setSelected(true);
    folders->setCurrentItem(node);
    for (QTreeWidgetItem* up = node; up; up = up->parent())
        up->setExpanded(true);
    folders->scrollToItem(node);
    if (!window->ListFolderForFind(node) || (entry->bAttributes & 0x10))
        return;
    // A later list-view fill selects the found file again.
    app.dwCoverFlowEntryId = entry->dwId;
    if (app.bDetailsView || app.bCoverFlowView)
        SelectRow(window->DetailsList(), entry->dwId);
    else
        SelectIcon(window->IconList(), entry->dwId);
}
