// The folders of "NTFS Folder(s)" and "FATFolder(s)": the NTFS FILE records and
// FAT directory clusters the deep scan's sector pass met on an HFS volume.
#include "recovery/engine/fs/hfs/MacFileSys.h"

#include "common/ByteOrder.h"
#include "common/SafeName.h"
#include "common/SectorRead.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/FatSlot.h"
#include "recovery/engine/fs/NtfsFileRecord.h"
#include "recovery/engine/fs/hfs/HfsCatalogRecords.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QHash>
#include <QSet>

#include <cstring>
#include <vector>

namespace {

constexpr quint32 kNtfsFoldersId = 0x00FFFFFE;
constexpr quint32 kFatFoldersId = 0x00FFFFFC;
constexpr quint32 kNtfsRootRecord = 5;
constexpr quint32 kRecordBytes = 1024;
constexpr quint32 kSlot = 32;
constexpr int kNameUnits = 260;
constexpr int kFsFat = 1;
constexpr int kFsNtfs = 2;
// Folders below this depth wait for the passes that place what no parent reached.
constexpr int kMaxDepth = 64;
constexpr quint32 kListingSectors = 64;

// One build of the two trees over the scanner's lists.
class ForeignTrees
{
public:
    explicit ForeignTrees(MacFileSys& fs) : m_fs(fs), m_app(App()), m_ss(fs.SectorSize()) {}

    void BuildNtfs();
    void BuildFat();

private:
    void Add(tagNTDIR* e, const QString& name, bool folder);
    quint32 TakeId() { return m_fs.m_dwNextForeignId++; }
    quint32 ReadVolume(quint64 sector, quint32 sectors, unsigned char* out);

    // NTFS.
    void EstimateNtfsClusterSize();
    void EnsureNtfsRoot();
    bool ReadRecord(quint64 sector, unsigned char* record);
    bool FindData(unsigned char* record, AttrLocator* locator);
    bool AddNtfsRecordEntry(unsigned char* record, tagNTDIR* e, bool lostParent);
    void PlaceNtfsDirectory(ForeignDirNode* node, quint32 parent, bool lostParent, int depth);
    void AddNtfsChildren(quint32 record, quint32 id, int depth);
    void AddRemainingNtfsFiles();

    // FAT.
    bool ParseFatDirectory(const unsigned char* buffer, quint64 length, quint32 parentId, quint32 parentCluster,
                           quint64 base, int depth);
    bool ReadFatDirEntry(const unsigned char* buffer, quint32 position, tagNTDIR* e, QString* name,
                         quint32 parentCluster, quint64 base);
    bool IsDirectoryStart(quint64 sector);
    void AddFatFolder(quint32 id, quint32 parent, quint64 key, quint64 origin, quint8 flags, const QString& name);

    MacFileSys& m_fs;
    GlobalApp& m_app;
    quint32 m_ss;
    QHash<quint64, quint32> m_NtfsMap;       // record number -> entry id
    QHash<quint32, quint32> m_FatMap;        // first cluster -> entry id
    QMultiHash<quint32, size_t> m_FilesByParent;
    QMultiHash<quint32, ForeignDirNode*> m_DirsByParent;
    QSet<quint32> m_Listed;                  // FAT clusters already listed
    quint8 m_k = 1;                          // FAT cluster size in sectors
};

quint32 ForeignTrees::ReadVolume(quint64 sector, quint32 sectors, unsigned char* out)
{
    std::memset(out, 0, static_cast<size_t>(sectors) * m_ss);
    const qint64 got = ReadDiskForUnicode(m_fs.m_strDevicePath, qint64(m_fs.m_llVolumeStart + sector), out,
                                          sectors * m_ss, 0, m_ss);
    if (got <= 0) {
        m_app.dwBadSectors += 1;
        return 0;
    }
    return static_cast<quint32>(got);
}

void ForeignTrees::Add(tagNTDIR* e, const QString& name, bool folder)
{
    if (!m_app.m_pEntryList)
        m_fs.Store()->NewRootEntry(HostRootId(1));
    m_fs.EnsureTreeRoot();
    m_app.dwScanCountB += 1;
    if (folder) {
        m_app.dwScanCountC += 1;
    } else {
        m_app.dwFileCount += 1;
        m_app.qwFoundSize += e->llSize;
    }
    // Names from remnants pass the one gate before any later use as a path.
    const QString safe = SafePathComponent(name);
    std::vector<char16_t> units(kNameUnits + 1, 0);
    const int n = std::min<int>(int(safe.size()), kNameUnits);
    std::memcpy(units.data(), safe.utf16(), size_t(n) * sizeof(char16_t));
    m_fs.Store()->AddEntryToTree(e, units.data(), kModeHfs);
}

// ---- NTFS ----

bool ForeignTrees::ReadRecord(quint64 sector, unsigned char* record)
{
    std::memset(record, 0, kRecordBytes);
    std::vector<unsigned char> two(2 * size_t(m_ss));
    if (ReadVolume(sector, 2, two.data()) == 0)
        return false;
    std::memcpy(record, two.data(), std::min<size_t>(two.size(), kRecordBytes));
    return true;
}

bool ForeignTrees::FindData(unsigned char* record, AttrLocator* locator)
{
    return NtfsFileRecord::FindAttribute(record, locator, record[22] <= 1);
}

void ForeignTrees::EstimateNtfsClusterSize()
{
    quint32 votes[9] = {};
    unsigned char record[kRecordBytes];
    const std::vector<NtfsRecordInfo>& records = m_fs.m_NtfsRecords;
    for (size_t k = 0; k < records.size() && !m_fs.Request().Stopped(); k += k < 10 ? 1 : 10) {
        if (!records[k].bFile || !ReadRecord(records[k].llSector, record) || !NtfsFileRecord::CheckRecord(record))
            continue;
        AttrLocator locator;
        if (record[22] > 1 || !FindData(record, &locator) || locator.bResident)
            continue;
        quint64 initialized = 0;
        const quint64 allocated =
            MacFileSys::GetDataAttributeSizes(record, m_fs.m_llVolumeSectors, m_ss, &initialized);
        quint32 first = 0;
        const quint64 clusters = NtfsFileRecord::GetFirstRunCluster(record, &locator, &first);
        for (int i = 0; allocated && i < 9; ++i)
            if (allocated == clusters * m_ss * (quint64(1) << i))
                votes[i] += 1;
    }
    int best = 0;
    for (int i = 1; i < 9; ++i)
        if (votes[i] > votes[best])
            best = i;
    m_fs.m_wNtfsClusterSectors = quint16(1u << best);
}

void ForeignTrees::EnsureNtfsRoot()
{
    if (m_fs.m_bNtfsFoldersMade)
        return;
    m_fs.m_bNtfsFoldersMade = 1;
    tagNTDIR e{};
    e.dwId = kNtfsFoldersId;
    e.dwParentId = HostRootId(1);
    e.llLocation = kNtfsFoldersId;
    e.llOrigin = kNtfsFoldersId;
    e.bAttributes = 0x10;
    e.bFileSystemCode = kFsNtfs;
    Add(&e, MacFileSys::tr("NTFS Folder(s)"), true);
    m_NtfsMap.insert(kNtfsRootRecord, kNtfsFoldersId);
}

bool ForeignTrees::AddNtfsRecordEntry(unsigned char* record, tagNTDIR* e, bool lostParent)
{
    if (!NtfsFileRecord::CheckRecord(record))
        return false;
    AttrLocator locator;
    if (!FindData(record, &locator))
        return false;
    QString name = NtfsFileRecord::GetFileName(record);
    if (name.isEmpty())
        name = NtfsFileRecord::GetShortFileName(record);
    name.truncate(kNameUnits);
    // A remnant's name is shown, never used as a path: "." and ".." name no entry.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    NtfsFileRecord::GetRecordTimes(record, &e->dwCreateDate, &e->dwCreateTime, &e->dwModDate, &e->dwModTime);
    if (locator.bCompression == 1)
        e->bFlags |= 0x02;
    else if (locator.bCompression == 2)
        e->bFlags |= 0x08;
    else
        e->bFlags &= ~0x02;
    const quint8 flags = record[22];
    if (flags == 0 || flags == 2)
        e->bFlags |= 0x01;
    const bool folder = flags == 2 || flags == 3;
    if (folder) {
        e->bAttributes = 0x10;
        e->llSize = 0;
    } else {
        e->bAttributes = 0x20;
        // A sparse or partly written file is as long as its data size; the
        // saver reads what lies past the initialized size as zeros.
        quint64 size = 0;
        if (locator.bResident) {
            size = quint32(locator.wOffset) + 20 < kRecordBytes ? ReadLE32(record + locator.wOffset + 16) : 0;
        } else {
            quint64 initialized = 0;
            MacFileSys::GetDataAttributeSizes(record, m_fs.m_llVolumeSectors, m_ss, &initialized, &size);
        }
        if (size > m_fs.m_llVolumeSectors * m_ss)
            return false;
        e->llSize = size;
    }
    e->llOrigin = kNtfsFoldersId;
    e->bFileSystemCode = kFsNtfs;
    if (lostParent && !m_NtfsMap.contains(e->dwParentId)) {
        tagNTDIR s{};
        s.dwId = TakeId();
        s.dwParentId = kNtfsFoldersId;
        s.llOrigin = kNtfsFoldersId;
        s.bAttributes = 0x10;
        s.bFileSystemCode = kFsNtfs;
        Add(&s, MacFileSys::tr("Folder") + QLatin1Char(' ') + QString::number(e->dwParentId), true);
        m_NtfsMap.insert(e->dwParentId, s.dwId);
    }
    if (lostParent)
        e->dwParentId = m_NtfsMap.value(e->dwParentId);
    Add(e, name, folder);
    return true;
}

void ForeignTrees::PlaceNtfsDirectory(ForeignDirNode* node, quint32 parent, bool lostParent, int depth)
{
    node->bProcessed = 1;
    unsigned char record[kRecordBytes];
    if (!ReadRecord(node->llSector, record))
        return;
    tagNTDIR e{};
    e.dwId = TakeId();
    e.dwParentId = parent;
    e.llLocation = qint64(node->llSector);
    if (AddNtfsRecordEntry(record, &e, lostParent) && (e.bAttributes & 0x10)) {
        m_NtfsMap.insert(node->dwOwnId, e.dwId);
        AddNtfsChildren(node->dwOwnId, e.dwId, depth + 1);
    }
}

void ForeignTrees::AddNtfsChildren(quint32 recordNumber, quint32 id, int depth)
{
    unsigned char record[kRecordBytes];
    for (size_t k : m_FilesByParent.values(recordNumber)) {
        if (m_fs.Request().Stopped())
            return;
        NtfsRecordInfo& info = m_fs.m_NtfsRecords[k];
        if (info.bDirectory)
            continue;
        info.bDirectory = 1;
        if (!ReadRecord(info.llSector, record))
            continue;
        tagNTDIR e{};
        e.dwId = TakeId();
        e.dwParentId = id;
        e.llLocation = qint64(info.llSector);
        AddNtfsRecordEntry(record, &e, false);
    }
    if (depth >= kMaxDepth)
        return;
    for (ForeignDirNode* node : m_DirsByParent.values(recordNumber)) {
        if (m_fs.Request().Stopped())
            return;
        if (!node->bProcessed)
            PlaceNtfsDirectory(node, id, false, depth);
    }
}

void ForeignTrees::AddRemainingNtfsFiles()
{
    unsigned char record[kRecordBytes];
    for (NtfsRecordInfo& info : m_fs.m_NtfsRecords) {
        if (m_fs.Request().Stopped())
            return;
        if (!info.bFile || info.bDirectory)
            continue;
        info.bDirectory = 1;
        if (!ReadRecord(info.llSector, record))
            continue;
        EnsureNtfsRoot();
        tagNTDIR e{};
        e.dwId = TakeId();
        e.dwParentId = info.dwParent ? kNtfsFoldersId : 0;
        e.llLocation = qint64(info.llSector);
        AddNtfsRecordEntry(record, &e, false);
    }
}

void ForeignTrees::BuildNtfs()
{
    m_fs.m_bNtfsFoldersMade = 0;
    EstimateNtfsClusterSize();
    // values() of a multi-hash lists the latest insert first: insert from the tail.
    for (size_t k = m_fs.m_NtfsRecords.size(); k-- > 0;)
        if (m_fs.m_NtfsRecords[k].bFile)
            // A copy: the packed record's field may lie unaligned.
            m_FilesByParent.insert(quint32(m_fs.m_NtfsRecords[k].dwParent), k);
    std::vector<ForeignDirNode*> nodes;
    for (ForeignDirNode* n = m_fs.m_pForeignDirHead; n; n = n->pNext)
        if (n->bKind == 0)
            nodes.push_back(n);
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
        m_DirsByParent.insert((*it)->dwParent, *it);
    for (ForeignDirNode* n : nodes) {
        if (m_fs.Request().Stopped())
            return;
        if (!n->bProcessed && n->dwParent == kNtfsRootRecord) {
            EnsureNtfsRoot();
            PlaceNtfsDirectory(n, kNtfsFoldersId, false, 0);
        }
    }
    for (ForeignDirNode* n : nodes) {
        if (m_fs.Request().Stopped())
            return;
        if (!n->bProcessed) {
            EnsureNtfsRoot();
            PlaceNtfsDirectory(n, n->dwParent, true, 0);
        }
    }
    AddRemainingNtfsFiles();
}

// ---- FAT ----

bool ForeignTrees::IsDirectoryStart(quint64 sector)
{
    std::vector<unsigned char> s(m_ss);
    return ReadVolume(sector, 1, s.data()) && s[0] == '.' && s[32] == '.' && s[33] == '.';
}

void ForeignTrees::AddFatFolder(quint32 id, quint32 parent, quint64 key, quint64 origin, quint8 flags,
                                const QString& name)
{
    tagNTDIR e{};
    e.dwId = id;
    e.dwParentId = parent;
    e.llLocation = qint64(key);
    e.llOrigin = origin;
    e.bAttributes = 0x10;
    e.bFlags = flags;
    e.bFileSystemCode = kFsFat;
    Add(&e, name, true);
}

bool ForeignTrees::ReadFatDirEntry(const unsigned char* buffer, quint32 position, tagNTDIR* e, QString* name,
                                   quint32 parentCluster, quint64 base)
{
    const unsigned char* s = buffer + position;
    if (s[0] == '.' || s[0] == 0 || s[11] == 0x0F || (s[11] & 0x08))
        return false;
    e->bAttributes = s[11];
    const quint32 stored = quint32(ReadLE16(s + 20)) << 16 | ReadLE16(s + 26);
    const quint64 limit = m_fs.m_dwSectorsPerBlock ? m_fs.m_llVolumeSectors / m_fs.m_dwSectorsPerBlock : 0;
    if (stored <= 1 || stored >= limit)
        return false;
    e->llLocation = stored;
    e->dwId = TakeId();
    e->dwModDate = e->dwCreateDate = ReadLE16(s + 24);
    e->dwModTime = e->dwCreateTime = ReadLE16(s + 22);
    e->llSize = ReadLE32(s + 28);
    if (e->llSize > m_fs.m_llVolumeSectors * m_ss)
        return false;
    if (s[11] & 0x10)
        e->llSize = 0;

    // Long-name slots before the entry, nearest first. A name still running at
    // the buffer's start is cut: the short name stands then.
    std::vector<char16_t> units;
    qint64 at = qint64(position) - kSlot;
    while (at >= 0 && buffer[at + 11] == 0x0F) {
        FatSlot::LongNameUnits(buffer + at, &units);
        if (units.size() > size_t(kNameUnits))
            return false;
        at -= kSlot;
    }
    const bool longName = !units.empty() && at >= 0;
    size_t n = 0;
    while (n < units.size() && units[n] != 0 && units[n] != 0xFFFF)
        ++n;
    *name = longName && n ? QString::fromUtf16(units.data(), qsizetype(n)) : FatSlot::ShortName(s);
    if (name->isEmpty())
        return false;

    if (s[0] == 0xE5 || (e->bFlags & 0x01)) {
        e->bFlags |= 0x01;
        if (s[11] & 0x10) {
            const auto valid = [&](quint64 c) { return c > 1 && c < limit && IsDirectoryStart(base + m_k * c); };
            quint64 found = 0;
            if (valid(stored))
                found = stored;
            else if (parentCluster && valid((parentCluster & 0xFFFF0000u) | (stored & 0xFFFF)))
                found = (parentCluster & 0xFFFF0000u) | (stored & 0xFFFF);
            for (quint32 low = 1; !found && low <= 14; ++low) {
                const quint64 c = (stored & 0xFF000000u) | (low << 16) | (stored & 0xFFFF);
                if (c >= limit)
                    break;
                if (valid(c))
                    found = c;
            }
            if (found)
                e->llLocation = qint64(found);
        }
    }
    e->bSectorsPerCluster = m_k;
    e->llOrigin = base;
    e->bFlags |= 0x04;
    return true;
}

bool ForeignTrees::ParseFatDirectory(const unsigned char* buffer, quint64 length, quint32 parentId,
                                     quint32 parentCluster, quint64 base, int depth)
{
    if (length == 0 || m_fs.Request().Stopped())
        return true;
    if (buffer[0] == 0)
        return false;
    m_Listed.insert(parentCluster);
    const quint64 examined = std::min<quint64>(length, quint64(kListingSectors) * m_ss);
    std::vector<unsigned char> cluster(size_t(m_k) * m_ss);
    for (quint64 at = 0; at + kSlot <= examined; at += kSlot) {
        if (m_fs.Request().Stopped())
            return true;
        if (buffer[at] == 0)
            return false;
        tagNTDIR e{};
        e.dwParentId = parentId;
        e.bFlags = 0x05;
        QString name;
        if (!ReadFatDirEntry(buffer, quint32(at), &e, &name, parentCluster, base) || e.bAttributes == 0)
            continue;
        e.bFileSystemCode = kFsFat;
        const quint32 first = quint32(e.llLocation);
        if (!(e.bAttributes & 0x10)) {
            Add(&e, name, false);
            continue;
        }
        m_FatMap.insert(first, e.dwId);
        Add(&e, name, true);
        for (ForeignDirNode* n = m_fs.m_pForeignDirHead; n; n = n->pNext)
            if (n->bKind == 1 && n->dwOwnId == first) {
                n->bProcessed = 1;
                break;
            }
        // Each directory is listed once, and the depth is bounded, whatever the entries claim.
        if (depth >= kMaxDepth || m_Listed.contains(first))
            continue;
        const quint32 got = ReadVolume(base + quint64(m_k) * first, m_k, cluster.data());
        if (got >= 2 * kSlot && cluster[0] == '.' && cluster[32] == '.' && cluster[33] == '.')
            ParseFatDirectory(cluster.data(), got, e.dwId, first, base, depth + 1);
    }
    return true;
}

void ForeignTrees::BuildFat()
{
    std::vector<ForeignDirNode*> nodes;
    QSet<quint32> owns;
    for (ForeignDirNode* n = m_fs.m_pForeignDirHead; n; n = n->pNext)
        if (n->bKind == 1 && !n->bProcessed) {
            nodes.push_back(n);
            owns.insert(n->dwOwnId);
        }
    if (nodes.empty())
        return;
    quint32 votes[8] = {};
    for (size_t a = 0; a < nodes.size(); ++a)
        for (size_t b = a + 1; b < nodes.size(); ++b) {
            const quint32 d = nodes[b]->dwOwnId - nodes[a]->dwOwnId;
            for (int i = 0; i < 8; ++i)
                if (nodes[b]->llSector == nodes[a]->llSector + quint64(d) * (1u << i))
                    votes[i] += 1;
        }
    int best = 0;
    for (int i = 1; i < 8; ++i)
        if (votes[i] > votes[best])
            best = i;
    m_k = quint8(1u << best);
    m_fs.m_byFatClusterSectors = m_k;

    std::vector<unsigned char> buffer(4 * size_t(m_k) * m_ss);
    for (ForeignDirNode* n : nodes) {
        if (m_fs.Request().Stopped())
            return;
        if (n->bProcessed || owns.contains(n->dwParent))
            continue;
        const quint64 product = quint64(m_k) * n->dwOwnId;
        const quint64 base = n->llSector >= product ? n->llSector - product : 0;
        const QString own = MacFileSys::tr("Folder") + QLatin1Char(' ') + QString::number(n->dwOwnId);
        quint32 id = 0;
        if (m_FatMap.contains(n->dwParent)) {
            id = TakeId();
            AddFatFolder(id, m_FatMap.value(n->dwParent), n->dwOwnId, n->llSector, 0x01, own);
        } else if (m_fs.IsForeignDirListed(n->dwParent)) {
            continue;
        } else {
            if (!m_fs.m_bFatFoldersMade) {
                m_fs.m_bFatFoldersMade = 1;
                AddFatFolder(kFatFoldersId, HostRootId(1), kFatFoldersId, 0, 0, MacFileSys::tr("FATFolder(s)"));
                m_FatMap.insert(kFatFoldersId, kFatFoldersId);
            }
            const quint32 substitute = TakeId();
            AddFatFolder(substitute, kFatFoldersId, substitute, 0, 0,
                         MacFileSys::tr("Folder") + QLatin1Char(' ') + QString::number(n->dwParent));
            m_FatMap.insert(n->dwParent, substitute);
            id = TakeId();
            AddFatFolder(id, substitute, n->dwOwnId, base, 0, own);
        }
        n->bProcessed = 1;
        m_FatMap.insert(n->dwOwnId, id);
        const quint32 got = ReadVolume(n->llSector, 4 * m_k, buffer.data());
        ParseFatDirectory(buffer.data(), got, id, n->dwOwnId, base, 0);
    }
}

} // namespace

void MacFileSys::BuildFatFolders()
{
    ForeignTrees(*this).BuildFat();
}

void MacFileSys::BuildNtfsFolders()
{
    ForeignTrees(*this).BuildNtfs();
}
