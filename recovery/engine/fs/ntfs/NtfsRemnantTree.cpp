#include "recovery/engine/fs/ntfs/NtfsRemnantTree.h"

#include "common/ByteOrder.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/ntfs/NTFileSys.h"
#include "recovery/engine/fs/NtfsRecordWalk.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr quint32 kNtfsRootRecord = 5;
constexpr qint64 kNtfsFolderLocation = 0xFFFFFE;
constexpr quint64 kNtfsEntryMarker = 0xFFFFFE;
constexpr int kNameUnits = 260;
// Records that vote: the first ten, then every tenth.
constexpr size_t kVoteAllBelow = 10;
constexpr size_t kVoteEvery = 10;
constexpr int kClusterSizeSteps = 9;   // 1 .. 256 sectors

bool IsFileRecordStart(const unsigned char* p)
{
    return std::memcmp(p, "FILE", 4) == 0 && (p[4] == '*' || p[4] == '0');
}

void CopyName(const QString& text, char16_t* name)
{
    const int units = std::min<int>(int(text.size()), kNameUnits - 1);
    std::memcpy(name, text.utf16(), size_t(units) * sizeof(char16_t));
}

// The NTFS scanner's record readers over the host's volume.
void UseHostVolume(NTFileSys& ntfs, const NtfsRemnantTree::Host& host)
{
    ntfs.SetVolumeRange(host.startSector, host.endSector, host.sourcePath, host.image);
}

} // namespace

void NtfsRemnantTree::Clear()
{
    m_Records.clear();
    ClearFolders();
}

void NtfsRemnantTree::ClearFolders()
{
    m_Dirs.clear();
    m_DirIndex.clear();
    m_FolderIds.clear();
    m_dwNtfsFolderId = 0;
}

bool NtfsRemnantTree::Collect(quint64 sector, const unsigned char* p, quint32 held)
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
            m_Records.push_back({sector, 0, parent, number, 1, 0});
        return true;
    }
    if (m_DirIndex.contains(number))
        return true;
    m_DirIndex.insert(number, m_Dirs.size());
    FoundFolderNode node;
    node.dwParent = parent;
    node.llSector = sector;
    node.dwKey = number;
    m_Dirs.push_back(node);
    m_Records.push_back({sector, 0, parent, number, 0, 1});
    return true;
}

quint16 NtfsRemnantTree::VoteClusterSize(const Host& host)
{
    NTFileSys ntfs;
    UseHostVolume(ntfs, host);
    std::array<quint32, kClusterSizeSteps> votes{};
    for (size_t i = 0; i < m_Records.size() && !host.Stopped(); ++i) {
        const NtfsRecordInfo& info = m_Records[i];
        if ((i >= kVoteAllBelow && i % kVoteEvery) || !info.bFile)
            continue;
        unsigned char record[kNtfsRecordBytes];
        if (!host.readRecord(info.llSector, record) || !NTFileSys::CheckRecord(record) || record[22] >= 2)
            continue;
        AttrLocator locator{};
        if (!ntfs.FindDataAttributeInBuffer(record, &locator) || locator.bResident)
            continue;
        quint64 allocated = 0;
        ntfs.GetDataSize(record, &allocated, true);
        AttrLocator runs = locator;
        quint32 first = 0;
        const quint64 clusters = NTFileSys::GetFirstRunCluster(record, &runs, &first);
        if (allocated == 0 || clusters == 0)
            continue;
        for (int k = 0; k < kClusterSizeSteps; ++k) {
            if (clusters * host.sectorSize * (quint64(1) << k) == allocated) {
                ++votes[size_t(k)];
                break;
            }
        }
    }
    // Ties keep the smaller cluster; no vote gives one sector.
    int winner = 0;
    for (int k = 1; k < kClusterSizeSteps; ++k)
        if (votes[size_t(k)] > votes[size_t(winner)])
            winner = k;
    return quint16(1u << winner);
}

void NtfsRemnantTree::EnsureNtfsFolder(const Host& host)
{
    if (m_dwNtfsFolderId)
        return;
    tagNTDIR entry{};
    entry.bAttributes = 0x10;
    entry.dwId = App().dwNextSyntheticId--;
    entry.llLocation = kNtfsFolderLocation;
    entry.llOrigin = kNtfsEntryMarker;
    char16_t name[kNameUnits] = {};
    CopyName(tr("NTFS Folder(s)"), name);
    host.listEntry(&entry, name);
    m_dwNtfsFolderId = entry.dwId;
    m_FolderIds.insert(kNtfsRootRecord, entry.dwId);
}

// The parent of a record placed by its parent reference: a folder already
// listed, or a stand-in named by the record number under "NTFS Folder(s)".
quint32 NtfsRemnantTree::ParentId(quint32 parentRecord, const Host& host)
{
    const auto it = m_FolderIds.constFind(parentRecord);
    if (it != m_FolderIds.cend())
        return *it;
    EnsureNtfsFolder(host);
    tagNTDIR entry{};
    entry.bAttributes = 0x10;
    entry.dwId = host.takeId();
    entry.dwParentId = m_dwNtfsFolderId;
    entry.llOrigin = kNtfsEntryMarker;
    char16_t name[kNameUnits] = {};
    CopyName(tr("Folder") + QLatin1Char(' ') + QString::number(parentRecord), name);
    host.listEntry(&entry, name);
    m_FolderIds.insert(parentRecord, entry.dwId);
    return entry.dwId;
}

// Lists the record; true when it was listed as a folder (its id in *id).
bool NtfsRemnantTree::AddRecordEntry(NTFileSys& ntfs, const Host& host, quint64 sector, quint32 parentId,
                                     quint32* id)
{
    unsigned char record[kNtfsRecordBytes];
    if (!host.readRecord(sector, record) || !NTFileSys::CheckRecord(record))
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
    entry.dwParentId = parentId;
    entry.llLocation = qint64(sector);
    entry.llOrigin = kNtfsEntryMarker;
    NTFileSys::GetRecordTimes(record, &entry.dwCreateDate, &entry.dwCreateTime, &entry.dwModDate, &entry.dwModTime);
    if (locator.bCompression == 1)
        entry.bFlags |= 0x02;
    else if (locator.bCompression == 2)
        entry.bFlags |= 0x08;
    if (flags == 0 || flags == 2)
        entry.bFlags |= 0x01;
    if (folder) {
        entry.bAttributes = 0x10;
    } else {
        entry.bAttributes = 0x20;
        // A sparse or partly written file is as long as its data size; the
        // saver reads what lies past the initialized size as zeros.
        quint64 size = 0;
        if (locator.bResident)
            size = FitsInRecord(locator.wOffset + 16, 4) ? ReadLE32(record + locator.wOffset + 16) : 0;
        else
            ntfs.GetDataSize(record, &size, NTFileSys::DataSize::kData);
        if (size > host.volumeBytes)
            return false;
        entry.llSize = size;
    }
    entry.dwId = host.takeId();
    char16_t name[kNameUnits] = {};
    CopyName(text, name);
    host.listEntry(&entry, name);
    *id = entry.dwId;
    return folder;
}

// Adds the records below a folder record, its sub-folders on an explicit
// stack: the parent references of a damaged volume may run deep.
void NtfsRemnantTree::AddChildren(NTFileSys& ntfs, const Host& host, quint32 record, quint32 id,
                                  const QMultiHash<quint32, size_t>& files, const QMultiHash<quint32, size_t>& dirs)
{
    std::vector<std::pair<quint32, quint32>> stack{{record, id}};
    while (!stack.empty() && !host.Stopped()) {
        const auto [parent, parentId] = stack.back();
        stack.pop_back();
        for (auto it = files.constFind(parent); it != files.cend() && it.key() == parent; ++it) {
            NtfsRecordInfo& info = m_Records[*it];
            if (info.bDirectory)
                continue;
            quint32 unused = 0;
            AddRecordEntry(ntfs, host, info.llSector, parentId, &unused);
            info.bDirectory = 1;
        }
        for (auto it = dirs.constFind(parent); it != dirs.cend() && it.key() == parent; ++it) {
            FoundFolderNode& node = m_Dirs[*it];
            if (node.bPlaced)
                continue;
            node.bPlaced = 1;
            quint32 childId = 0;
            if (AddRecordEntry(ntfs, host, node.llSector, parentId, &childId)) {
                m_FolderIds.insert(node.dwKey, childId);
                stack.push_back({node.dwKey, childId});
            }
        }
    }
}

void NtfsRemnantTree::AddFolders(const Host& host)
{
    if (m_Records.empty())
        return;
    NTFileSys ntfs;
    UseHostVolume(ntfs, host);
    m_dwNtfsFolderId = 0;
    m_FolderIds.clear();
    QMultiHash<quint32, size_t> files;
    QMultiHash<quint32, size_t> dirs;
    for (size_t i = m_Records.size(); i-- > 0;)
        if (m_Records[i].bFile)
            files.insert(quint32(m_Records[i].dwParent), i);
    for (size_t i = m_Dirs.size(); i-- > 0;)
        dirs.insert(m_Dirs[i].dwParent, i);
    // Children of the NTFS root first, then every folder left, placed by its
    // parent reference.
    for (int pass = 0; pass < 2; ++pass) {
        for (FoundFolderNode& node : m_Dirs) {
            if (host.Stopped())
                return;
            if (node.bPlaced || (pass == 0 && node.dwParent != kNtfsRootRecord))
                continue;
            node.bPlaced = 1;
            EnsureNtfsFolder(host);
            const quint32 parentId = pass == 0 ? m_dwNtfsFolderId : ParentId(node.dwParent, host);
            quint32 id = 0;
            if (AddRecordEntry(ntfs, host, node.llSector, parentId, &id)) {
                m_FolderIds.insert(node.dwKey, id);
                AddChildren(ntfs, host, node.dwKey, id, files, dirs);
            }
        }
    }
    for (NtfsRecordInfo& info : m_Records) {
        if (host.Stopped())
            return;
        if (!info.bFile || info.bDirectory)
            continue;
        EnsureNtfsFolder(host);
        quint32 unused = 0;
        AddRecordEntry(ntfs, host, info.llSector, info.dwParent ? m_dwNtfsFolderId : 0, &unused);
        info.bDirectory = 1;
    }
}
