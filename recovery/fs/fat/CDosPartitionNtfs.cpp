// NTFS FILE records left in the free clusters of a FAT volume made over an
// NTFS one: collected by the deep walk, listed under "NTFS Folder(s)" with
// the folder tree their parent references still give.
#include "recovery/fs/fat/CDosPartition.h"

#include "common/ByteOrder.h"
#include "recovery/app/GlobalApp.h"
#include "recovery/fs/ntfs/NTFileSys.h"
#include "recovery/fs/ntfs/NtfsRecordWalk.h"

#include <QMultiHash>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
constexpr quint32 kNtfsRootRecord = 5;
constexpr qint64 kNtfsFolderLocation = 0xFFFFFE;
constexpr quint64 kNtfsEntryMarker = 0xFFFFFE;
constexpr int kNameUnits = 260;

bool IsFileRecordStart(const unsigned char* p)
{
    return std::memcmp(p, "FILE", 4) == 0 && (p[4] == '*' || p[4] == '0');
}

quint32 TakeMadeUpId()
{
    return App().dwNextSyntheticId--;
}
} // namespace

// One sector of a free cluster. Returns true when it holds a FILE record that
// names a parent; the record takes the next sector as well.
bool CDosPartition::CollectNtfsRecord(quint64 sector, const unsigned char* p, quint32 held)
{
    if (held < quint32(kNtfsRecordBytes) || !IsFileRecordStart(p))
        return false;
    unsigned char record[kNtfsRecordBytes];
    std::memcpy(record, p, sizeof record);
    quint32 parent = 0;
    // A record whose update sequence does not match is torn: nothing in it is believed.
    if (!NTFileSys::CheckRecord(record))
        return false;
    NTFileSys::GetParentRecordNumber(record, &parent);
    if (parent == 0)
        return false;
    const quint32 number = ReadLE32(record + 44);
    const bool directory = record[22] == 2 || record[22] == 3;
    if (!directory) {
        if (number != kNtfsRootRecord)
            m_NtfsRecords.push_back({sector, 0, parent, number, 1, 0});
        return true;
    }
    if (m_NtfsDirIndex.contains(number))
        return true;
    m_NtfsDirIndex.insert(number, m_NtfsDirs.size());
    FoundFolderNode node;
    node.dwParent = parent;
    node.llSector = sector;
    node.dwKey = number;
    m_NtfsDirs.push_back(node);
    m_NtfsRecords.push_back({sector, 0, parent, number, 0, 1});
    return true;
}

bool CDosPartition::ReadNtfsRecord(quint64 sector, unsigned char* record)
{
    const quint32 sectors = std::max<quint32>(quint32(kNtfsRecordBytes) / m_dwSectorSize, 1);
    std::vector<unsigned char> buffer(size_t(sectors) * m_dwSectorSize, 0);
    const bool read = ReadSectors(sector, sectors, buffer.data(), 0);
    std::memcpy(record, buffer.data(), kNtfsRecordBytes);
    return read;
}

void CDosPartition::EnsureNtfsFolder()
{
    if (m_dwNtfsFolderId)
        return;
    tagNTDIR entry{};
    entry.bAttributes = 0x10;
    entry.dwId = TakeMadeUpId();
    entry.llLocation = kNtfsFolderLocation;
    entry.llOrigin = kNtfsEntryMarker;
    char16_t name[kNameUnits] = {};
    const QString text = tr("NTFS Folder(s)");
    std::memcpy(name, text.utf16(), size_t(text.size()) * sizeof(char16_t));
    ListEntry(&entry, name, true, tr(" Entries Found"), 2);
    m_dwNtfsFolderId = entry.dwId;
    m_NtfsFolderIds.insert(kNtfsRootRecord, entry.dwId);
}

// The parent of a record placed by its parent reference: a folder already
// listed, or a stand-in named by the record number under "NTFS Folder(s)".
quint32 CDosPartition::NtfsParentId(quint32 parentRecord)
{
    const auto it = m_NtfsFolderIds.constFind(parentRecord);
    if (it != m_NtfsFolderIds.cend())
        return *it;
    EnsureNtfsFolder();
    tagNTDIR entry{};
    entry.bAttributes = 0x10;
    entry.dwId = m_dwNextId++;
    entry.dwParentId = m_dwNtfsFolderId;
    entry.llOrigin = kNtfsEntryMarker;
    char16_t name[kNameUnits] = {};
    const QString text = tr("Folder") + QLatin1Char(' ') + QString::number(parentRecord);
    std::memcpy(name, text.utf16(), size_t(text.size()) * sizeof(char16_t));
    ListEntry(&entry, name, true, tr(" Entries Found"), 2);
    m_NtfsFolderIds.insert(parentRecord, entry.dwId);
    return entry.dwId;
}

bool CDosPartition::AddNtfsRecordEntry(NTFileSys& ntfs, quint64 sector, quint32 parentId, quint32* id)
{
    unsigned char record[kNtfsRecordBytes];
    if (!ReadNtfsRecord(sector, record) || !NTFileSys::CheckRecord(record))
        return false;
    const quint8 flags = record[22];
    const bool folder = flags == 2 || flags == 3;
    AttrLocator locator{};
    if (folder ? !ntfs.FindIndexAttribute(record, &locator) : !ntfs.FindDataAttributeInBuffer(record, &locator))
        return false;
    QString text = NTFileSys::GetFileName(record);
    if (text.isEmpty())
        text = NTFileSys::GetShortFileName(record);
    if (text.isEmpty() || text == QLatin1String("."))
        return false;
    tagNTDIR entry{};
    entry.dwId = m_dwNextId;
    entry.dwParentId = parentId;
    entry.llLocation = qint64(sector);
    entry.llOrigin = kNtfsEntryMarker;
    NTFileSys::GetRecordTimes(record, &entry.dwCreateDate, &entry.dwCreateTime, &entry.dwModDate, &entry.dwModTime);
    if (locator.bCompression == 1)
        entry.bFlags |= 0x02;
    if (flags == 0 || flags == 2)
        entry.bFlags |= 0x01;
    if (folder) {
        entry.bAttributes = 0x10;
    } else {
        entry.bAttributes = 0x20;
        quint64 size = 0;
        if (locator.bResident)
            size = FitsInRecord(locator.wOffset + 16, 4) ? ReadLE32(record + locator.wOffset + 16) : 0;
        else
            ntfs.GetDataSize(record, &size, false);
        if (size > m_qwTotalSectors * m_dwSectorSize)
            return false;
        entry.llSize = size;
    }
    ++m_dwNextId;
    char16_t name[kNameUnits] = {};
    const int units = std::min<int>(int(text.size()), kNameUnits - 1);
    std::memcpy(name, text.utf16(), size_t(units) * sizeof(char16_t));
    ListEntry(&entry, name, true, tr(" Entries Found"), 2);
    *id = entry.dwId;
    return folder;
}

// Adds the records below a folder record, its sub-folders on an explicit
// stack: the parent references of a damaged volume may run deep.
void CDosPartition::AddNtfsChildren(NTFileSys& ntfs, quint32 record, quint32 id,
                                    const QMultiHash<quint32, size_t>& files,
                                    const QMultiHash<quint32, size_t>& dirs)
{
    std::vector<std::pair<quint32, quint32>> stack{{record, id}};
    while (!stack.empty() && !App().bStopFlag) {
        const auto [parent, parentId] = stack.back();
        stack.pop_back();
        for (auto it = files.constFind(parent); it != files.cend() && it.key() == parent; ++it) {
            NtfsRecordInfo& info = m_NtfsRecords[*it];
            if (info.bDirectory)
                continue;
            quint32 unused = 0;
            AddNtfsRecordEntry(ntfs, info.llSector, parentId, &unused);
            info.bDirectory = 1;
        }
        for (auto it = dirs.constFind(parent); it != dirs.cend() && it.key() == parent; ++it) {
            FoundFolderNode& node = m_NtfsDirs[*it];
            if (node.bPlaced)
                continue;
            node.bPlaced = 1;
            quint32 childId = 0;
            if (AddNtfsRecordEntry(ntfs, node.llSector, parentId, &childId)) {
                m_NtfsFolderIds.insert(node.dwKey, childId);
                stack.push_back({node.dwKey, childId});
            }
        }
    }
}

void CDosPartition::AddNtfsFolders()
{
    GlobalApp& app = App();
    if (m_NtfsRecords.empty())
        return;
    NTFileSys ntfs;
    ntfs.SetVolumeRange(m_qwStartSector, m_qwEndSector, m_strSourcePath, m_bImageSource != 0);
    m_dwNtfsFolderId = 0;
    m_NtfsFolderIds.clear();
    QMultiHash<quint32, size_t> files;
    QMultiHash<quint32, size_t> dirs;
    for (size_t i = m_NtfsRecords.size(); i-- > 0;)
        if (m_NtfsRecords[i].bFile)
            files.insert(quint32(m_NtfsRecords[i].dwParent), i);
    for (size_t i = m_NtfsDirs.size(); i-- > 0;)
        dirs.insert(m_NtfsDirs[i].dwParent, i);
    // Children of the NTFS root first, then every folder left, placed by its
    // parent reference.
    for (int pass = 0; pass < 2; ++pass) {
        for (FoundFolderNode& node : m_NtfsDirs) {
            if (app.bStopFlag)
                return;
            if (node.bPlaced || (pass == 0 && node.dwParent != kNtfsRootRecord))
                continue;
            node.bPlaced = 1;
            EnsureNtfsFolder();
            const quint32 parentId = pass == 0 ? m_dwNtfsFolderId : NtfsParentId(node.dwParent);
            quint32 id = 0;
            if (AddNtfsRecordEntry(ntfs, node.llSector, parentId, &id)) {
                m_NtfsFolderIds.insert(node.dwKey, id);
                AddNtfsChildren(ntfs, node.dwKey, id, files, dirs);
            }
        }
    }
    for (NtfsRecordInfo& info : m_NtfsRecords) {
        if (app.bStopFlag)
            return;
        if (!info.bFile || info.bDirectory)
            continue;
        EnsureNtfsFolder();
        quint32 unused = 0;
        AddNtfsRecordEntry(ntfs, info.llSector, info.dwParent ? m_dwNtfsFolderId : 0, &unused);
        info.bDirectory = 1;
    }
}
