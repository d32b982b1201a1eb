// FAT directories left over from a file system the exFAT volume was made

// over: the old cluster size is estimated from how the found directories'
// sectors and cluster numbers relate, and each directory is listed under
// "FATFolder(s)" with its entries marked deleted.
#include "recovery/engine/fs/exfat/CexFAT.h"

#include "common/ByteOrder.h"
#include "common/FileSystemCodes.h"
#include "recovery/engine/fs/FatSlot.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstring>

namespace {
constexpr quint32 kFatFoldersId = 0xFFFFFC;
constexpr int kMaxFatDepth = 64;
// Pairs compared for the cluster-size vote; enough for a clear majority.
constexpr size_t kMaxVoters = 512;

quint32 EntryCluster(const unsigned char* e)
{
    return quint32(ReadLE16(e + 20)) << 16 | ReadLE16(e + 26);
}

// The long name of the entry at `at` from the slots before it, or empty.
QString LongName(const unsigned char* bytes, quint32 at)
{
    QString name;
    for (qint64 pos = qint64(at) - 32; pos >= 0 && bytes[pos + 11] == 0x0F; pos -= 32) {
        static const int offsets[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
        for (int o : offsets) {
            const char16_t u = char16_t(ReadLE16(bytes + pos + o));
            if (u == 0 || u == 0xFFFF)
                return name;
            name += QChar(u);
        }
        if (pos == 0)
            return QString();   // the run may go on before these bytes
    }
    return name.size() > 260 ? QString() : name;
}

} // namespace

bool CexFAT::StartsFatDirectory(const unsigned char* p)
{
    return std::memcmp(p, ".       ", 8) == 0 && std::memcmp(p + 32, "..      ", 8) == 0;
}

quint32 CexFAT::AddMadeUpFolder(quint32 id, quint32 parentId, quint64 location, const QString& name, quint8 code,
                                quint8 flags)
{
    tagNTDIR folder{};
    folder.dwId = id;
    folder.dwParentId = parentId;
    folder.llLocation = qint64(location);
    folder.bAttributes = 0x10;
    folder.bFlags = flags;
    folder.bFileSystemCode = code;
    char16_t text[260] = {};
    std::memcpy(text, name.utf16(), size_t(std::min<qsizetype>(name.size(), 259)) * 2);
    ListEntry(&folder, text);
    return id;
}

void CexFAT::AddFatFolders()
{
    // The cluster size: for each pair of found directories, the first power
    // of two that maps the cluster difference onto the sector difference.
    quint32 votes[8] = {};
    const size_t voters = std::min(m_FoundFatDirs.size(), kMaxVoters);
    for (size_t a = 0; a < voters; ++a)
        for (size_t b = a + 1; b < voters; ++b) {
            const quint32 d = m_FoundFatDirs[b].own - m_FoundFatDirs[a].own;
            for (int k = 0; k < 8; ++k)
                if (m_FoundFatDirs[a].sector + (quint64(d) << k) == m_FoundFatDirs[b].sector) {
                    ++votes[k];
                    break;
                }
        }
    int best = 0;
    for (int k = 1; k < 8; ++k)
        if (votes[k] > votes[best])
            best = k;
    m_nFoundFatClusterSectors = quint8(1u << best);
    const quint32 est = m_nFoundFatClusterSectors;
    // A folder is placed only where the vote had votes and another found
    // folder puts the data area at the same start; elsewhere its files' bytes
    // would be taken from wherever the guess points.
    const auto origin = [est](const FoundFatDir& d) { return qint64(d.sector) - qint64(est) * d.own; };
    QHash<qint64, quint32> ownAt;
    QSet<qint64> shared;
    for (const FoundFatDir& d : m_FoundFatDirs) {
        const auto at = ownAt.constFind(origin(d));
        if (at == ownAt.constEnd())
            ownAt.insert(origin(d), d.own);
        else if (*at != d.own)
            shared.insert(origin(d));
    }
    const auto placed = [&](const FoundFatDir& n) { return votes[best] != 0 && shared.contains(origin(n)); };

    QSet<quint32> owns;
    for (const FoundFatDir& n : m_FoundFatDirs)
        owns.insert(n.own);
    bool rootMade = false;
    const auto makeRoot = [&] {
        if (!rootMade)
            AddMadeUpFolder(kFatFoldersId, 0, kFatFoldersId, tr("FATFolder(s)"), 1);
        rootMade = true;
    };
    m_FatClustersWalked.clear();
    // A placed folder in the old root puts the data area, and so the end of
    // a FAT12/16 root region: where that region is told by its bytes, the
    // root's files are listed and its folders reached from it.
    bool rootListed = false;
    for (const FoundFatDir& n : m_FoundFatDirs) {
        if (n.parent != 0 || !placed(n) || origin(n) < 0)
            continue;
        const quint64 dataStart = quint64(origin(n)) + 2 * quint64(est);
        const std::vector<unsigned char> root = FoundFatRoot(dataStart);
        if (!root.empty()) {
            makeRoot();
            m_bFoundFatPlaced = true;
            WalkFatFolder(root.data(), quint32(root.size()), kFatFoldersId, quint64(origin(n)), 0);
            rootListed = true;
        }
        break;
    }
    std::vector<unsigned char> buffer(quint64(4) * est * m_dwSectorSize);
    for (FoundFatDir& n : m_FoundFatDirs) {
        if (Request().Stopped())
            break;
        // Reached from its parent's walk instead.
        if (n.done || owns.contains(n.parent) || m_FatClustersWalked.contains(n.own))
            continue;
        m_bFoundFatPlaced = placed(n);
        const quint64 start = quint64(std::max<qint64>(origin(n), 0));
        makeRoot();
        // The folder above it (the old volume's root where ".." is 0) is not
        // listed: of its files nothing is known, so it is marked partly read.
        quint32 parentId = kFatFoldersId;
        if (n.parent != 0)
            parentId = AddMadeUpFolder(m_dwNextId++, kFatFoldersId, n.parent,
                                       tr("Folder") + QLatin1Char(' ') + QString::number(n.parent), 1);
        if (n.parent != 0 || !rootListed)
            ResultStore::NoteFolderPartlyRead(parentId, kEntryFat);
        const quint32 id = AddMadeUpFolder(m_dwNextId++, parentId, n.own,
                                           tr("Folder") + QLatin1Char(' ') + QString::number(n.own), 1);
        n.done = true;
        std::fill(buffer.begin(), buffer.end(), 0);
        ReadSectors(n.sector, quint32(quint64(4) * est), buffer.data(), 0);
        m_FatClustersWalked.insert(n.own);
        WalkFatFolder(buffer.data(), quint32(buffer.size()), id, start, 0);
    }
}

// The bytes of the old root region that ends at `dataStart`: of the sizes
// formatting tools give it (512, 224 and 112 entries), the largest whose
// first slot holds an entry and whose every slot is one. Empty where none is,
// as for a FAT32 root, which lies in the clusters.
std::vector<unsigned char> CexFAT::FoundFatRoot(quint64 dataStart)
{
    const quint32 ss = m_dwSectorSize;
    for (const quint32 bytes : {512u * 32, 224u * 32, 112u * 32}) {
        const quint32 sectors = bytes / ss;
        if (sectors == 0 || bytes % ss || dataStart < sectors)
            continue;
        std::vector<unsigned char> region(bytes, 0);
        if (!ReadSectors(dataStart - sectors, sectors, region.data(), 0) || region[0] == 0)
            continue;
        bool held = true;
        for (quint32 s = 0; s < sectors && held; ++s)
            held = FatSlot::IsSlotSector(region.data() + quint64(s) * ss, ss);
        if (held)
            return region;
    }
    return {};
}

// One found FAT directory: its entries, deleted or not, all marked deleted
// (the FAT that chained them is gone), and its sub-directories that still
// start with "." and "..".
void CexFAT::WalkFatFolder(const unsigned char* bytes, quint32 length, quint32 parentId, quint64 origin, int depth)
{
    const quint32 est = m_nFoundFatClusterSectors;
    const quint64 volumeBytes = m_qwTotalSectors * m_dwSectorSize;
    for (quint32 at = 0; at + 32 <= length && !Request().Stopped(); at += 32) {
        const unsigned char* e = bytes + at;
        if (e[0] == 0)
            return;
        const quint8 attr = e[11];
        if (e[0] == '.' || attr == 0x0F || (attr & 0x08) || attr == 0)
            continue;
        const quint32 cluster = EntryCluster(e);
        const quint32 size = ReadLE32(e + 28);
        if (cluster <= 1 || cluster >= m_qwTotalSectors || size > volumeBytes)
            continue;
        QString name = LongName(bytes, at);
        if (name.isEmpty())
            name = FatSlot::ShortName(e);
        if (name.isEmpty())
            continue;
        tagNTDIR entry{};
        entry.dwId = m_dwNextId++;
        entry.dwParentId = parentId;
        entry.llLocation = cluster;
        entry.llSize = (attr & 0x10) ? 0 : size;
        entry.bFlags = 0x01 | 0x04;
        entry.dwModDate = entry.dwCreateDate = ReadLE16(e + 24);
        entry.dwModTime = entry.dwCreateTime = ReadLE16(e + 22);
        entry.llOrigin = origin;
        // No cluster size: the saver finds no place to read it from.
        entry.bSectorsPerCluster = m_bFoundFatPlaced ? quint8(est) : 0;
        entry.bAttributes = attr;
        entry.bFileSystemCode = kEntryFat;
        char16_t text[260] = {};
        std::memcpy(text, name.utf16(), size_t(std::min<qsizetype>(name.size(), 259)) * 2);
        ListEntry(&entry, text);
        if (!(attr & 0x10) || !m_bFoundFatPlaced || depth >= kMaxFatDepth || m_FatClustersWalked.contains(cluster))
            continue;
        m_FatClustersWalked.insert(cluster);
        std::vector<unsigned char> child(quint64(2) * est * m_dwSectorSize, 0);
        ReadSectors(origin + quint64(est) * cluster, quint32(2 * est), child.data(), 0);
        if (StartsFatDirectory(child.data()))
            WalkFatFolder(child.data(), quint32(child.size()), entry.dwId, origin, depth + 1);
    }
}
