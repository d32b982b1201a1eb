#include "recovery/engine/fs/ntfs/NTFileSys.h"

#include "recovery/engine/fs/NtfsRecordWalk.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QMultiHash>

#include <algorithm>
#include <cstring>
#include <deque>

namespace {

constexpr int L = kNtfsRecordBytes;
constexpr quint32 kLostRootId = 0xFFFFFF;

} // namespace

void NTFileSys::CollectOrphans()
{
    if (m_RecordState.empty())
        return;
    m_bLostRootAdded = 0;
    m_OrphanFolders.clear();
    m_OrphanFolderIndex.clear();
    m_OrphanFiles.clear();
    const quint32 count = RecordCount();
    unsigned char record[L];
    for (quint32 r = 16; m_dwMftSectors > 33 && r < count && !Request().Stopped(); ++r) {
        if (IsRecordMarked(r))
            continue;
        MarkRecord(r);
        if (!ReadListedRecord(r, record))
            continue;
        quint32 parent = 0;
        GetParentRecordNumber(record, &parent);
        if (parent == 0)
            continue;
        const quint8 flags = record[22];
        if (flags == 2 || flags == 3) {
            m_OrphanFolderIndex.insert(r, m_OrphanFolders.size());
            m_OrphanFolders.push_back(OrphanNode{r, parent, false});
        } else if (flags <= 1) {
            m_OrphanFiles.push_back(OrphanNode{r, parent, false});
            if (flags == 0)
                QueueIfUnsized(r, record);
        }
    }
    // Sizes the $LogFile still knows are settled before the files are listed.
    SearchLogFile();
    PlaceOrphanFolders();
    if (!Request().Stopped())
        PlaceOrphanFiles();
    m_RecordState = {};
}

void NTFileSys::AddLostRoot()
{
    if (m_bLostRootAdded)
        return;
    m_bLostRootAdded = 1;
    AddPlaceholderFolder(kLostRootId, m_nRootRecord, tr("Lost Folder(s)"));
}

void NTFileSys::PlaceUnderMissingParent(quint32 parent)
{
    AddLostRoot();
    AddPlaceholderFolder(parent, kLostRootId, tr("Folder") + QLatin1Char(' ') + QString::number(parent));
}

// Folders go in after their parents, whatever the order of the list: a placed
// folder takes its waiting sub-folders with it. Folders whose parent is gone go
// under a placeholder for that parent; a folder of a parent cycle, which no
// pass could place, goes straight under the lost-folder root.
void NTFileSys::PlaceOrphanFolders()
{
    QMultiHash<quint32, size_t> children;
    for (size_t i = 0; i < m_OrphanFolders.size(); ++i)
        children.insert(m_OrphanFolders[i].dwParent, i);
    auto place = [&](size_t first, bool inCycle) {
        std::deque<size_t> due{first};
        while (!due.empty() && !Request().Stopped()) {
            OrphanNode& node = m_OrphanFolders[due.front()];
            due.pop_front();
            if (node.bPlaced)
                continue;
            node.bPlaced = true;
            quint32 parent = node.dwParent;
            if (inCycle) {
                AddLostRoot();
                parent = kLostRootId;
                inCycle = false;
            } else if (parent != m_nRootRecord && FindFolderId(parent) == 0) {
                PlaceUnderMissingParent(parent);
            }
            if (AddOrphanRecord(node.dwRecord, parent))
                ListFolder(node.dwRecord, node.dwRecord);
            for (auto it = children.constFind(node.dwRecord); it != children.cend() && it.key() == node.dwRecord; ++it)
                if (!m_OrphanFolders[it.value()].bPlaced)
                    due.push_back(it.value());
        }
    };
    auto known = [&](const OrphanNode& n) { return n.dwParent == m_nRootRecord || FindFolderId(n.dwParent) != 0; };
    auto missing = [&](const OrphanNode& n) { return !m_OrphanFolderIndex.contains(n.dwParent); };
    for (size_t i = 0; i < m_OrphanFolders.size() && !Request().Stopped(); ++i)
        if (!m_OrphanFolders[i].bPlaced && known(m_OrphanFolders[i]))
            place(i, false);
    for (size_t i = 0; i < m_OrphanFolders.size() && !Request().Stopped(); ++i)
        if (!m_OrphanFolders[i].bPlaced && missing(m_OrphanFolders[i]))
            place(i, false);
    for (size_t i = 0; i < m_OrphanFolders.size() && !Request().Stopped(); ++i)
        if (!m_OrphanFolders[i].bPlaced)
            place(i, true);
}

void NTFileSys::PlaceOrphanFiles()
{
    for (OrphanNode& node : m_OrphanFiles) {
        if (Request().Stopped())
            return;
        if (node.dwParent != m_nRootRecord && FindFolderId(node.dwParent) == 0)
            PlaceUnderMissingParent(node.dwParent);
        AddOrphanRecord(node.dwRecord, node.dwParent);
        node.bPlaced = true;
    }
}

bool NTFileSys::AddOrphanRecord(quint32 recordNumber, quint32 parent)
{
    unsigned char record[L];
    if (!ReadListedRecord(recordNumber, record))
        return false;
    tagNTDIR entry{};
    entry.dwId = recordNumber;
    entry.llLocation = recordNumber;
    entry.dwParentId = parent;
    char16_t name[kNtfsNameUnits + 1] = {};
    if (!FillRecordEntry(record, &entry, name))
        return false;
    if (!IsFolder(entry) && entry.llSize == 0 && LogFileSize(recordNumber, &entry.llSize))
        entry.bSizeFromExtensionRecord = 1;
    AddCountedEntry(&entry, name);
    return true;
}
