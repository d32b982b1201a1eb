#include "recovery/engine/fs/ntfs/NTFileSys.h"

#include "common/FileSystemCodes.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/NtfsRecordWalk.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QHash>

#include <algorithm>
#include <cstring>

namespace {

constexpr int L = kNtfsRecordBytes;
constexpr quint32 kLostRootId = 0xFFFFFF;
// Files of one extension folder of "Raw Data" after the one that made it.
constexpr quint32 kRawFolderFiles = 10000;
// The HFS scanner's mode that hangs HFS trees under an NTFS root.
constexpr int kHfsTreesUnderNtfs = 4;

} // namespace

// What every road shows of one FILE record: its name, times, flags and size.
// A record without a name, the root's own "." and a size beyond the volume
// give no entry.
bool NTFileSys::FillRecordEntry(unsigned char* record, tagNTDIR* entry, char16_t* name)
{
    if (!IsFileRecord(record))
        return false;
    const bool folder = record[22] >= 2;
    AttrLocator locator;
    bool listed = false;
    const bool found = folder ? FindIndexAttribute(record, &locator, &listed)
                              : FindDataAttributeInBuffer(record, &locator, &listed);
    if (!found)
        return false;
    QString text = GetFileName(record);
    if (text.isEmpty())
        text = GetShortFileName(record);
    if (text.isEmpty() || text == QLatin1String(".") || text == QLatin1String(".."))
        return false;
    CopyEntryName(text, name);
    GetRecordTimes(record, &entry->dwCreateDate, &entry->dwCreateTime, &entry->dwModDate, &entry->dwModTime);
    if (locator.bCompression == 1)
        entry->bFlags |= 0x02;
    else if (locator.bCompression == 2)
        entry->bFlags |= 0x08;
    if (record[22] == 0 || record[22] == 2)
        entry->bFlags |= 0x01;
    entry->bFileSystemCode = kEntryNtfs;
    if (folder) {
        entry->bAttributes = 0x10;
        return true;
    }
    entry->bAttributes = 0x20;
    quint64 size = 0;
    if (locator.bResident) {
        const int a = locator.wOffset;
        size = FitsInRecord(a + 16, 4) ? std::min<quint32>(ReadLE32(record + a + 16), L) : 0;
    } else {
        size = NonResidentDataSize(record, &locator, listed);
    }
    if (size > m_llVolumeSectors * kNtfsSectorBytes)
        return false;
    entry->llSize = size;
    return true;
}

void NTFileSys::AddCountedEntry(tagNTDIR* entry, char16_t* name)
{
    GlobalApp& app = App();
    EnsureTreeRoot();
    if (IsFolder(*entry)) {
        app.dwScanCountB += 1;
    } else {
        app.qwFoundSize += entry->llSize;
        app.dwFileCount += 1;
    }
    AddEntry(entry, name);
}

bool NTFileSys::AddFoundRecordEntry(unsigned char* record, tagNTDIR* entry)
{
    char16_t name[kNtfsNameUnits + 1] = {};
    if (!FillRecordEntry(record, entry, name))
        return false;
    AddCountedEntry(entry, name);
    return true;
}

bool NTFileSys::PlaceFoundRecord(size_t index, quint32 parentId)
{
    FoundMftRecord& found = m_FoundRecords[index];
    found.bPlaced = 1;
    tagNTDIR entry{};
    return AddFoundEntryAt(found.llSector, found.dwEntryId, parentId, &entry) && IsFolder(entry);
}

bool NTFileSys::AddFoundEntryAt(quint64 sector, quint32 id, quint32 parentId, tagNTDIR* entry)
{
    unsigned char record[L] = {};
    ReadSectors(sector, 2, record);
    entry->dwId = id;
    entry->dwParentId = parentId;
    entry->llLocation = qint64(sector);
    return AddFoundRecordEntry(record, entry);
}

// Places a found folder and, below it, everything found that names it as
// parent. Each folder is placed once, so a walk cannot come back to one; the
// walk keeps its own stack instead of recursing.
bool NTFileSys::PlaceFoundFolder(size_t index, quint32 parentId)
{
    if (!AddFoundFolderEntry(index, parentId))
        return false;
    AddFoundChildren(m_FoundFolders[index].dwKey, m_FoundFolders[index].dwEntryId);
    return true;
}

bool NTFileSys::AddFoundFolderEntry(size_t index, quint32 parentId)
{
    FoundFolderNode& folder = m_FoundFolders[index];
    folder.bPlaced = 1;
    tagNTDIR entry{};
    if (!AddFoundEntryAt(folder.llSector, folder.dwEntryId, parentId, &entry))
        return false;
    ListFolder(folder.dwKey, folder.dwEntryId);
    return true;
}

void NTFileSys::IndexFoundChildren()
{
    m_FilesByParent.clear();
    m_FoldersByParent.clear();
    // Keys by value: the found records are packed.
    for (size_t i = 0; i < m_FoundRecords.size(); ++i) {
        const quint32 parent = m_FoundRecords[i].dwParentRecord;
        if (m_FoundRecords[i].bIsFile)
            m_FilesByParent[parent].push_back(i);
    }
    for (size_t i = 0; i < m_FoundFolders.size(); ++i) {
        const quint32 parent = m_FoundFolders[i].dwParent;
        if (!m_FoundFolders[i].bFatFolder)
            m_FoldersByParent[parent].push_back(i);
    }
    m_bChildrenIndexed = true;
}

// Each folder is placed once, so the walk cannot come back to one; it keeps
// its own stack instead of recursing.
void NTFileSys::AddFoundChildren(quint32 parentRecord, quint32 parentId)
{
    if (!m_bChildrenIndexed)
        IndexFoundChildren();
    std::vector<std::pair<quint32, quint32>> due{{parentRecord, parentId}};
    while (!due.empty() && !Request().Stopped()) {
        const auto [record, id] = due.back();
        due.pop_back();
        const auto f = m_FilesByParent.find(record);
        if (f != m_FilesByParent.end())
            for (size_t i : f->second)
                if (!Request().Stopped() && !m_FoundRecords[i].bPlaced)
                    PlaceFoundRecord(i, id);
        const auto d = m_FoldersByParent.find(record);
        if (d == m_FoldersByParent.end())
            continue;
        for (size_t i : d->second)
            if (!Request().Stopped() && !m_FoundFolders[i].bPlaced && AddFoundFolderEntry(i, id))
                due.emplace_back(m_FoundFolders[i].dwKey, m_FoundFolders[i].dwEntryId);
    }
}

// A folder that stands for a parent record no scan met; the records that name
// that parent go into it.
quint32 NTFileSys::AddDeepPlaceholder(quint32 parentRecord, quint32 number)
{
    AddLostRoot();
    const quint32 id = m_dwNextEntryId++;
    AddPlaceholderFolder(id, kLostRootId, tr("Folder") + QLatin1Char(' ') + QString::number(number));
    m_FolderIds.remove(id);
    ListFolder(parentRecord, id);
    return id;
}

void NTFileSys::BuildLostFolders()
{
    for (size_t i = 0; i < m_FoundFolders.size() && !Request().Stopped(); ++i) {
        const FoundFolderNode& folder = m_FoundFolders[i];
        if (folder.bPlaced || folder.bFatFolder)
            continue;
        const quint32 p = folder.dwParent;
        if (p == m_nRootRecord) {
            PlaceFoundFolder(i, m_nRootRecord);
        } else if (const quint32 t = FindFolderId(p)) {
            PlaceFoundFolder(i, t);
        } else if (!IsKnownFolder(p)) {
            PlaceFoundFolder(i, AddDeepPlaceholder(p, p));
        }
    }
    // Folders that wait for a parent that is itself waiting: a parent cycle.
    // One folder of each goes under a placeholder and takes the others along.
    for (size_t i = 0; i < m_FoundFolders.size() && !Request().Stopped(); ++i)
        if (!m_FoundFolders[i].bPlaced && !m_FoundFolders[i].bFatFolder)
            PlaceFoundFolder(i, AddDeepPlaceholder(m_FoundFolders[i].dwParent, m_FoundFolders[i].dwParent));
}

void NTFileSys::BuildLostFiles()
{
    for (size_t i = 0; i < m_FoundRecords.size() && !Request().Stopped(); ++i) {
        const FoundMftRecord& found = m_FoundRecords[i];
        if (!found.bIsFile || found.bPlaced)
            continue;
        const quint32 p = found.dwParentRecord;
        quint32 parent = p == m_nRootRecord ? m_nRootRecord : FindFolderId(p);
        if (parent == 0)
            parent = AddDeepPlaceholder(p, m_dwNextEntryId);
        PlaceFoundRecord(i, parent);
    }
}

// Carved clusters are the volume's, in its 512-byte sectors from its start.
CarvedLocation NTFileSys::CarvedFileLocation() const
{
    CarvedLocation at;
    at.origin = m_llVolumeStart * kNtfsSectorBytes;
    at.unitBytes = quint64(m_wSectorsPerCluster) * kNtfsSectorBytes;
    at.entryCode = kEntryNtfs;
    return at;
}

void NTFileSys::BuildRawDataTree()
{
    GlobalApp& app = App();
    const quint32 rawRoot = app.dwNextSyntheticId;
    quint32 next = rawRoot - 1;
    struct TypeFolder {
        QString name;
        quint32 id;
        quint32 files;
    };
    std::vector<TypeFolder> typeFolders;
    QHash<QString, size_t> byName;     // upper-case name -> folder
    if (!m_CarvedFiles.empty() && !Request().Stopped()) {
        tagNTDIR root{};
        root.dwId = rawRoot;
        root.dwParentId = m_nRootRecord;
        root.llLocation = rawRoot;
        root.bAttributes = 0x10;
        root.bFlags = 0x04;
        char16_t name[kNtfsNameUnits + 1] = {};
        CopyEntryName(tr("Raw Data"), name);
        AddCountedEntry(&root, name);
    }
    for (const CarvedFileNode& carved : m_CarvedFiles) {
        if (Request().Stopped())
            break;
        const QString& extension = carved.extension;
        // A full folder of a type continues in one with a number after the name.
        QString folderName = extension;
        size_t folder = 0;
        for (int number = 1;; ++number) {
            const auto it = byName.constFind(folderName.toUpper());
            if (it == byName.cend()) {
                folder = typeFolders.size();
                typeFolders.push_back(TypeFolder{folderName, next--, 0});
                byName.insert(folderName.toUpper(), folder);
                tagNTDIR entry{};
                entry.dwId = typeFolders[folder].id;
                entry.dwParentId = rawRoot;
                entry.llLocation = entry.dwId;
                entry.bAttributes = 0x10;
                entry.bFlags = 0x04;
                char16_t name[kNtfsNameUnits + 1] = {};
                CopyEntryName(folderName, name);
                AddCountedEntry(&entry, name);
                break;
            }
            if (typeFolders[it.value()].files < kRawFolderFiles) {
                folder = it.value();
                typeFolders[folder].files += 1;
                break;
            }
            folderName = extension + QString::number(number);
        }
        tagNTDIR entry{};
        entry.dwId = next--;
        entry.dwParentId = typeFolders[folder].id;
        FillCarvedEntry(carved.found, CarvedFileLocation().Bytes(carved.llCluster), &entry);
        char16_t name[kNtfsNameUnits + 1] = {};
        CopyEntryName(CarvedEntryName(carved.found, carved.llCluster, extension), name);
        AddCountedEntry(&entry, name);
    }
    m_CarvedFiles = {};
    app.dwNextSyntheticId = next;
}

void NTFileSys::BuildHfsResults()
{
    m_HfsNodes.HandOverToHfsScanner(Store(), kHfsTreesUnderNtfs);
}

void NTFileSys::AssembleDeepResults()
{
    Request().ClearStop();
    m_FolderIds.clear();
    m_dwProgress = 0;
    m_dwSignalsDue = 0;
    IndexFoundChildren();
    // The folders straight under the root first, each with all below it.
    for (size_t i = 0; i < m_FoundFolders.size() && !Request().Stopped(); ++i)
        if (!m_FoundFolders[i].bPlaced && !m_FoundFolders[i].bFatFolder && m_FoundFolders[i].dwParent == m_nRootRecord)
            PlaceFoundFolder(i, m_nRootRecord);
    m_bLostRootAdded = 0;
    if (!Request().Stopped() && !m_FoundRecords.empty()) {
        BuildLostFolders();
        if (!Request().Stopped())
            BuildLostFiles();
    }
    if (!Request().Stopped())
        BuildFatFolderTree();
    if (!Request().Stopped())
        BuildHfsResults();
    m_HfsNodes.Clear();
    if (!Request().Stopped())
        BuildRawDataTree();
    m_CarvedFiles = {};
    ReportProgress(true);
}
