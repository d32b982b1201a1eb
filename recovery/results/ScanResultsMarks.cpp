/*
 * Keeps three things in step when something is ticked: the mark stored in an entry, the running
 * totals of marked items, and the check boxes of the two trees. Each list mode from 1 to 3 has its
 * own mark, reached through ListMark, and its own totals at index mode - 1. A single tick goes
 * through GetListingKey to find the entry's bucket in the child table and then through
 * SetEntryMark, while SetLeftTreeCheckState rewrites a whole mode at once.
 */
#include "recovery/app/CustomHeader.h"
#include "recovery/app/GlobalApp.h"
#include "recovery/results/MyLeftTreeWidget.h"
#include "recovery/results/ScanResults.h"
#include "recovery/results/tagNTDIR.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <utility>

namespace {

bool IsFolder(const tagNTDIR& e) { return e.bAttributes & 0x10; }
bool InDeletedList(const tagNTDIR& e) { return e.bFlags2 & 0x04; }

// Whether e is the entry a marking operation of the list mode looks for.
bool MatchesInList(const tagNTDIR& e, quint32 key, quint32 id, quint32 fileSystemCode, int mode)
{
    if (e.dwId != id)
        return false;
    // Mode 2 accepts the id alone; modes 1 and 3 also ask whether the entry belongs to the source,
    // and mode 3 wants it in the deleted list too.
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

} // namespace

// Finds the key under which the current mode lists an entry. It tries each parent recorded for the
// id until a child fits the id, attribute mask and source. For an entry with parent 40 and type
// code 7, mode 2 gives 7 and modes 1 and 3 give 40. The result is 0 when nothing fits or the mode
// is out of range.
quint32 ScanResults::GetListingKey(quint32 id, quint8 mask, quint8 fileSystemCode)
{
    const GlobalApp& app = App();
    const int mode = app.bListMode;
    if (mode < 1 || mode > 3)
        return 0;
    const auto& parents = app.m_hashParentById;
    const auto& children = app.m_hashChildrenByParent;
    // Equal keys lie next to each other in a multi-hash, so the walk ends at the first different
    // key.
    for (auto p = parents.constFind(id); p != parents.cend() && p.key() == id; ++p) {
        const quint32 parent = p.value();
        for (auto c = children.constFind(parent); c != children.cend() && c.key() == parent; ++c) {
            const tagNTDIR* e = c.value();
            if (e && e->dwId == id && (e->bAttributes & mask) && BelongsToSource(parent, *e, fileSystemCode))
                return mode == 2 ? e->dwFileTypeCode : e->dwParentId;
        }
    }
    return 0;
}

void ScanResults::SetEntryMark(tagNTDIR& entry, int mode, quint8 state)
{
    // Also guards the index mode - 1 below: without a mark there is no counter to touch.
    quint8* mark = ListMark(entry, mode);
    if (!mark)
        return;
    // Read before the mark is overwritten, because the totals depend on the change. Marking a
    // 100-byte file twice adds 1 file and 100 bytes once.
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
        // The totals are unsigned, so the amount taken off is capped at what is left: 60 bytes
        // less a 100-byte file gives 0.
        live.files -= qMin<quint32>(live.files, 1);
        live.bytes -= qMin<quint64>(live.bytes, entry.llSize);
    }
    // A state other than 1 or 2 leaves bCountedIn as it was.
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

// Marks the folder's own entry and stops at the first match; entries inside the folder are not
// touched here.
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
    // Cleared first, so that unmarking can return early with totals of zero.
    live = ListCounters();
    for (tagNTDIR* e : std::as_const(app.m_hashChildrenByParent)) {
        if (!e || (mode == 3 && !InDeletedList(*e)))
            continue;
        *ListMark(*e, mode) = state;
        e->bCountedIn = state == 2 ? quint8(mode) : 0;
    }
    if (state != 2)
        return;
    // Taken from totals already known instead of being summed in the loop, so an entry filed under
    // several keys is not counted twice.
    if (mode == 3)
        live = {m_dwFilteredFiles, app.dwScanCountB, m_qwFilteredBytes};
    else
        live = {app.dwFileCount, app.dwScanCountB, app.qwFoundSize};
}

// Partly checked folders count too: two checked and one partly checked give 3. With none left, the
// file and byte totals are reset as well.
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
    if (marked == 0)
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
    if (all == 0 || !header)
        return;
    // Of 5 items, 5 checked give a full tick and 3 a partial one. None checked but one partly
    // checked is partial too. An empty tree leaves the box as it was.
    header->CheckBox()->setCheckState(checked == all                  ? Qt::Checked
                                      : checked == 0 && partly == 0 ? Qt::Unchecked
                                                                    : Qt::PartiallyChecked);
}
