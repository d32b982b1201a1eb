#include "recovery/engine/fs/ntfs/NTFileSys.h"

#include "common/FileSystemCodes.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/FatEntryReader.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QSet>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr quint32 kFatRootId = 0x00FFFFFE;
constexpr quint32 kSlot = 32;
// Folder levels walked below a found FAT folder.
constexpr int kMaxFatDepth = 64;

bool StartsFatFolder(const unsigned char* p)
{
    return p[0] == '.' && p[32] == '.' && p[33] == '.';
}

} // namespace

// The sectors per cluster of the FAT file system whose folders were met: two
// folders n sectors a cluster apart lie (key difference) x n sectors apart.
quint8 NTFileSys::VoteFatClusterSize() const
{
    quint32 votes[8] = {};
    std::vector<const FoundFolderNode*> fat;
    for (const FoundFolderNode& f : m_FoundFolders)
        if (f.bFatFolder && !f.bPlaced)
            fat.push_back(&f);
    for (size_t a = 0; a < fat.size(); ++a)
        for (size_t b = a + 1; b < fat.size(); ++b) {
            const quint32 d = fat[b]->dwKey - fat[a]->dwKey;
            for (int k = 0; k < 8; ++k)
                if (fat[b]->llSector == fat[a]->llSector + quint64(d) * (1u << k)) {
                    votes[k] += 1;
                    break;
                }
        }
    int best = 0;
    for (int k = 1; k < 8; ++k)
        if (votes[k] > votes[best])
            best = k;
    return quint8(1u << best);
}

void NTFileSys::BuildFatFolderTree()
{
    m_bClusterGuess = VoteFatClusterSize();
    const quint32 n = m_bClusterGuess;
    QSet<quint32> fatKeys;
    for (const FoundFolderNode& f : m_FoundFolders)
        if (f.bFatFolder)
            fatKeys.insert(f.dwKey);
    // The FAT entry reader of the FAT scanner, on this volume with the voted
    // geometry: cluster c starts at the origin + c x n.
    ScanRequest fatRequest = App().ScanRequestFor(m_llVolumeStart, m_llVolumeStart + m_llVolumeSectors, m_strSourcePath,
                                                  m_bImageSource != 0);
    fatRequest.stop = Request().stop;
    FatEntryReader fat(fatRequest, kNtfsSectorBytes, quint8(n),
                       quint32(std::min<quint64>(m_llVolumeSectors / n, 0x0FFFFFF0)));
    for (size_t i = 0; i < m_FoundFolders.size() && !Request().Stopped(); ++i) {
        FoundFolderNode& p = m_FoundFolders[i];
        if (!p.bFatFolder || p.bPlaced || fatKeys.contains(p.dwParent))
            continue;
        const qint64 origin = qint64(p.llSector) - qint64(n) * p.dwKey;
        // The reader keeps the data area's start in a signed 32-bit field.
        if (origin < 0 || origin + 2 * qint64(n) > std::numeric_limits<qint32>::max())
            continue;
        quint32 id = 0;
        if (const quint32 known = FindFolderId(p.dwParent)) {
            id = m_dwNextEntryId++;
            AddFatFolderEntry(id, known, p.dwKey, p.llSector, p.dwKey);
        } else if (IsKnownFolder(p.dwParent)) {
            continue;
        } else {
            if (!m_bFatRootAdded) {
                m_bFatRootAdded = 1;
                tagNTDIR root{};
                root.dwId = kFatRootId;
                root.dwParentId = m_nRootRecord;
                root.llLocation = kFatRootId;
                root.bAttributes = 0x10;
                char16_t name[kNtfsNameUnits + 1] = {};
                CopyEntryName(tr("FATFolder(s)"), name);
                AddFatEntry(&root, name);
                ListFolder(kFatRootId, kFatRootId);
            }
            const quint32 placeholder = m_dwNextEntryId++;
            AddFatFolderEntry(placeholder, kFatRootId, placeholder, 0, p.dwParent);
            ListFolder(p.dwParent, placeholder);
            id = m_dwNextEntryId++;
            AddFatFolderEntry(id, placeholder, p.dwKey, quint64(origin), p.dwKey);
        }
        p.bPlaced = 1;
        ListFolder(p.dwKey, id);
        fat.SetOrigin(quint64(origin));
        WalkFatDirectories(fat, p.dwKey, id, quint64(origin));
    }
}

// A folder entry of the FAT tree named "Folder <number>".
void NTFileSys::AddFatFolderEntry(quint32 id, quint32 parent, quint64 location, quint64 origin, quint32 number)
{
    tagNTDIR entry{};
    entry.dwId = id;
    entry.dwParentId = parent;
    entry.llLocation = qint64(location);
    entry.llOrigin = origin;
    entry.bAttributes = 0x10;
    entry.bFlags = 0x01;
    char16_t name[kNtfsNameUnits + 1] = {};
    CopyEntryName(tr("Folder") + QLatin1Char(' ') + QString::number(number), name);
    AddFatEntry(&entry, name);
}

void NTFileSys::AddFatEntry(tagNTDIR* entry, char16_t* name)
{
    entry->bFileSystemCode = kEntryFat;
    AddCountedEntry(entry, name);
}

// Walks the folder whose first cluster is given and every sub-folder its
// entries lead to, each folder once and at most kMaxFatDepth levels down.
void NTFileSys::WalkFatDirectories(FatEntryReader& fat, quint32 cluster, quint32 id, quint64 origin)
{
    const quint32 n = m_bClusterGuess;
    struct Due {
        quint32 cluster;
        quint32 id;
        int depth;
        quint32 clusters;   // read: four for the first folder, one below
    };
    std::vector<Due> due{{cluster, id, 0, 4}};
    QSet<quint32> visited{cluster};
    std::vector<unsigned char> buffer(size_t(4) * n * kNtfsSectorBytes);
    while (!due.empty() && !Request().Stopped()) {
        const Due d = due.back();
        due.pop_back();
        const quint64 first = origin + quint64(n) * d.cluster;
        const quint32 sectors = std::min<quint32>(64, d.clusters * n);
        if (first >= m_llVolumeSectors)
            continue;
        std::fill(buffer.begin(), buffer.end(), 0);
        ReadSectors(first, quint32(std::min<quint64>(sectors, m_llVolumeSectors - first)), buffer.data());
        const quint32 length = sectors * kNtfsSectorBytes;
        if (buffer[0] == 0)
            continue;
        for (quint32 at = 0; at + kSlot <= length && !Request().Stopped(); at += kSlot) {
            if (buffer[at] == 0)
                break;
            tagNTDIR entry{};
            entry.bFlags = 0x01;
            char16_t name[kNtfsNameUnits + 1] = {};
            const bool usable = fat.ParseDirEntry(buffer.data(), length, at, &entry, name, d.cluster, &m_dwNextEntryId);
            if (!usable || buffer[at + 11] == 0)
                continue;
            const bool folder = buffer[at + 11] & 0x10;
            entry.bAttributes = folder ? 0x10 : 0x20;
            entry.bFlags |= 0x05;
            entry.dwParentId = d.id;
            entry.llOrigin = origin;
            entry.bSectorsPerCluster = quint8(n);
            AddFatEntry(&entry, name);
            if (!folder)
                continue;
            const quint32 sub = quint32(entry.llLocation);
            ListFolder(sub, entry.dwId);
            for (FoundFolderNode& f : m_FoundFolders)
                if (f.bFatFolder && f.dwKey == sub)
                    f.bPlaced = 1;
            if (d.depth + 1 >= kMaxFatDepth || visited.contains(sub))
                continue;
            unsigned char head[kNtfsSectorBytes] = {};
            const quint64 subFirst = origin + quint64(n) * sub;
            if (subFirst < m_llVolumeSectors && ReadSectors(subFirst, 1, head) && StartsFatFolder(head)) {
                visited.insert(sub);
                due.push_back(Due{sub, entry.dwId, d.depth + 1, 1});
            }
        }
    }
}
