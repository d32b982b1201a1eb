#include "recovery/engine/fs/ntfs/NTFileSys.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/NtfsRecordWalk.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QSet>

#include <algorithm>
#include <cstring>

namespace {

constexpr int L = kNtfsRecordBytes;
// The lost-folder root of this road has an id of its own.
constexpr quint32 kListLostRootId = 0xFFFFFFF;

} // namespace

bool NTFileSys::IsWantedExtension(const QString& name) const
{
    return ResultStore::HasWantedExtension(name, Request().kinds.extensions);
}

void NTFileSys::LoadMftRecords()
{
    GlobalApp& app = App();
    emit ProcessInfo(tr("Searching Critical Information"));
    emit SetMaxProgressValue(RecordCount());
    m_dwProgress = 1;
    emit SetProgressValue(1);
    emit StopProcess(0);
    emit PhaseMsgStart(1);
    const bool filter = !Request().kinds.all;
    unsigned char record[L];
    for (quint32 n = 0; n < RecordCount() && !Request().Stopped(); ++n) {
        if (++m_dwProgress % 256 == 0)
            emit SetProgressValue(m_dwProgress);
        if (n <= 1 || n == m_nRootRecord || !ReadListedRecord(n, record))
            continue;
        quint32 parent = 0;
        GetParentRecordNumber(record, &parent);
        const QString name = GetFileName(record);
        if (parent == 0 || name.isEmpty())
            continue;
        MftNode node;
        node.dwRecord = n;
        node.dwParent = parent;
        node.strName = name.left(kNtfsNameUnits);
        GetRecordTimes(record, &node.dwCreateHigh, &node.dwCreateLow, &node.dwModHigh, &node.dwModLow);
        const quint8 flags = record[22];
        if (flags == 2 || flags == 3) {
            node.bFlags = flags == 2 ? 0x01 : 0;
            if (flags == 2)
                app.dwScanCountB += 1;
            m_MftFolders.insert(n, node);
            continue;
        }
        if (filter && !IsWantedExtension(name))
            continue;
        AttrLocator locator;
        bool listed = false;
        if (!FindDataAttributeInBuffer(record, &locator, &listed))
            continue;
        quint64 size = 0;
        if (locator.bResident) {
            size = FitsInRecord(locator.wOffset + 16, 2) ? ReadLE16(record + locator.wOffset + 16) : 0;
        } else {
            node.bFlags |= locator.bCompression == 1 ? 0x02 : locator.bCompression == 2 ? 0x08 : 0;
            size = NonResidentDataSize(record, &locator, listed);
            if (size == 0)
                QueueUnsized(n, locator.bCompression);
        }
        if (flags == 0)
            node.bFlags |= 0x01;
        node.llSize = size;
        m_MftFiles.push_back(node);
        app.dwFileCount += 1;
    }
    if (!m_UnsizedFiles.empty()) {
        SearchLogFile();
        for (MftNode& node : m_MftFiles) {
            if (node.llSize == 0 && LogFileSize(node.dwRecord, &node.llSize))
                node.bSizeFromLog = 1;
        }
    }
    emit StopProcess(1);
    emit PhaseMsgEnd();
}

void NTFileSys::AddListedFolder(const MftNode& node, quint32 parent)
{
    tagNTDIR entry{};
    entry.bAttributes = 0x10;
    entry.bFlags = node.bFlags;
    entry.dwId = node.dwRecord;
    entry.llLocation = node.dwRecord;
    entry.dwParentId = parent;
    entry.dwCreateDate = node.dwCreateHigh;
    entry.dwCreateTime = node.dwCreateLow;
    entry.dwModDate = node.dwModHigh;
    entry.dwModTime = node.dwModLow;
    char16_t name[kNtfsNameUnits + 1];
    CopyEntryName(node.strName, name);
    App().dwScanCountB += 1;
    AddEntry(&entry, name);
    ListFolder(node.dwRecord, node.dwRecord);
}

// Adds the folders above a file that are not in the tree yet, outermost first.
// A chain that ends at a missing record, or turns back on itself, hangs from a
// placeholder in the lost-folder root.
void NTFileSys::EnsureParentChain(quint32 parent)
{
    std::vector<const MftNode*> pending;
    QSet<quint32> seen;
    quint32 q = parent;
    while (q != m_nRootRecord && FindFolderId(q) == 0) {
        const auto it = m_MftFolders.constFind(q);
        if (it == m_MftFolders.cend() || seen.contains(q)) {
            if (!m_bLostRootAdded) {
                m_bLostRootAdded = 1;
                AddPlaceholderFolder(kListLostRootId, m_nRootRecord, tr("Lost Folder(s)"));
            }
            AddPlaceholderFolder(q, kListLostRootId, tr("Folder") + QLatin1Char(' ') + QString::number(q));
            break;
        }
        seen.insert(q);
        pending.push_back(&it.value());
        q = it->dwParent;
    }
    for (auto it = pending.rbegin(); it != pending.rend(); ++it)
        if (FindFolderId((*it)->dwRecord) == 0)
            AddListedFolder(**it, (*it)->dwParent);
}

void NTFileSys::BuildTreeFromLists()
{
    GlobalApp& app = App();
    m_FolderIds.clear();
    m_bLostRootAdded = 0;
    app.dwScanCountB = 0;
    app.dwFileCount = 0;
    EnsureTreeRoot();
    const quint64 volumeBytes = m_llVolumeSectors * kNtfsSectorBytes;
    for (const MftNode& node : m_MftFiles) {
        if (Request().Stopped())
            break;
        if (node.dwParent != m_nRootRecord && FindFolderId(node.dwParent) == 0)
            EnsureParentChain(node.dwParent);
        if (node.llSize == 0 || node.llSize >= volumeBytes)
            continue;
        tagNTDIR entry{};
        entry.bAttributes = 0x20;
        entry.bFlags = node.bFlags;
        entry.dwId = node.dwRecord;
        entry.llLocation = node.dwRecord;
        entry.dwParentId = node.dwParent;
        entry.llSize = node.llSize;
        entry.bSizeFromExtensionRecord = node.bSizeFromLog;
        entry.dwCreateDate = node.dwCreateHigh;
        entry.dwCreateTime = node.dwCreateLow;
        entry.dwModDate = node.dwModHigh;
        entry.dwModTime = node.dwModLow;
        char16_t name[kNtfsNameUnits + 1];
        CopyEntryName(node.strName, name);
        app.dwFileCount += 1;
        app.qwFoundSize += node.llSize;
        AddEntry(&entry, name);
    }
    ReportProgress(true);
    m_MftFiles = {};
    m_MftFolders = {};
    m_FolderIds.clear();
}
