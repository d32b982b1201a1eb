// The deep scan's cluster map, its walk over every cluster of the heap, and
// the trees it builds: lost folders from directory clusters and "Raw Data"
// from files found by signature.
#include "recovery/engine/fs/exfat/CexFAT.h"

#include "common/ByteOrder.h"
#include "common/FileSystemCodes.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/carving/CarvePass.h"
#include "recovery/engine/fs/carving/RawFileSys.h"
#include "recovery/engine/fs/carving/SignatureDispatch.h"
#include "recovery/engine/fs/carving/WindowReader.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/settings/SelectedFileTypeList.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {
// The HFS scanner's mode that hangs HFS trees under an exFAT root.
constexpr int kHfsTreesUnderExFat = 3;
constexpr quint32 kSector = 512;
constexpr quint32 kWindowBytes = 16u << 20;
constexpr quint32 kSlackBytes = 64 * kSector;     // validators may look past a cluster's end
constexpr quint32 kLostFoldersId = 0xFFFFFA;
constexpr quint32 kTreeRootParent = 1;
constexpr quint16 kFilesPerTypeFolder = 2501;
constexpr int kMaxTypeUnits = 14;

void SetName(char16_t* out, const QString& text)
{
    const qsizetype n = std::min<qsizetype>(text.size(), 259);
    std::memcpy(out, text.utf16(), size_t(n) * 2);
    out[n] = 0;
}
} // namespace

// The bitmap is where its own directory entry (type 0x81) in the root says;
// cluster 2 only when the root names none.
quint32 CexFAT::FindBitmapCluster()
{
    const quint32 cb = ClusterBytes();
    std::vector<unsigned char> root(cb, 0);
    if (cb && ReadCluster(m_dwRootCluster, 0, root.data(), m_dwSectorsPerCluster, 0)) {
        for (quint32 at = 0; at + 32 <= cb; at += 32) {
            const quint32 first = ReadLE32(root.data() + at + 20);
            if (root[at] == 0x81 && first >= 2 && first <= quint64(m_dwClusterCount) + 1)
                return first;
        }
    }
    return 2;
}

// One byte per cluster number, 1 where the allocation bitmap marks it used.
bool CexFAT::BuildClusterMap()
{
    if (m_nClusterMapFile >= 0) {
        ::close(m_nClusterMapFile);
        m_nClusterMapFile = -1;
    }
    m_nClusterMapFile = OpenWorkFile("ClusterMap");
    if (m_nClusterMapFile < 0)
        return false;
    emit ProcessInfo(tr("Searching Critical Information"));
    emit StopProcess(0);
    m_dwMapBits = 0;
    std::vector<quint8> map(2, 0);
    if (m_nFsType == 3 && m_nFatMode == 0) {
        m_dwBitmapCluster = FindBitmapCluster();
        quint32 bytes = 0;
        quint32* chain = GetClusterChain(m_dwBitmapCluster, &bytes);
        const quint32 cb = ClusterBytes();
        std::vector<unsigned char> cluster(cb, 0);
        emit SetMaxProgressValue(bytes / 4);
        m_dwProgressPos = 1;
        quint64 bit = 0;
        map.resize(quint64(m_dwClusterCount) + 2, 0);
        for (quint32 i = 0; i < bytes / 4 && bit < m_dwClusterCount && !Request().Stopped(); ++i) {
            std::fill(cluster.begin(), cluster.end(), 0);
            ReadCluster(chain[i], 0, cluster.data(), m_dwSectorsPerCluster, 0);
            for (quint32 b = 0; b < cb && bit < m_dwClusterCount; ++b)
                for (int k = 0; k < 8 && bit < m_dwClusterCount; ++k, ++bit)
                    if (cluster[b] >> k & 1) {
                        map[bit + 2] = 1;
                        ++m_dwMapBits;
                    }
            emit SetProgressValue(++m_dwProgressPos);
        }
        std::free(chain);
    }
    for (size_t done = 0; done < map.size();) {
        const ssize_t n = ::write(m_nClusterMapFile, map.data() + done, map.size() - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    emit StopProcess(1);
    return true;
}

bool CexFAT::IsDirectoryCluster(const unsigned char* cluster, quint32 bytes)
{
    const quint32 n = bytes / 32;
    if (n == 0)
        return false;
    bool allZero = true;
    bool secondary = false;
    for (quint32 i = 0; i < n; ++i) {
        const quint8 t = cluster[i * 32];
        switch (t) {
        case 0x00: break;
        case 0x40: case 0x41: case 0xC0: case 0xC1: secondary = true; allZero = false; break;
        case 0x05: case 0x81: case 0x82: case 0x83: case 0x85: allZero = false; break;
        default: return false;
        }
    }
    return !allZero && secondary;
}

// Every cluster of the heap once, through one large window: directory
// clusters are kept for the lost-folder step, other clusters are tried for
// file signatures when carving is on.
void CexFAT::DeepClusterWalk()
{
    GlobalApp& app = App();
    app.dwNextSyntheticId = 0xFFFFFFF0;
    m_nNextRawDataId = 0xFFFFFFF0;
    m_nNextCarvedId = 0xFFFFFFEF;
    app.dwFileCount = 0;
    app.dwScanCountB = 0;
    app.dwScanCountC = 0;
    app.qwFoundSize = 0;
    m_dwNextId = 2;
    m_FoundDirClusters.clear();
    m_SetTails.clear();
    m_NtfsRemnants.Clear();
    m_wNtfsClusterSectors = 1;
    const quint32 cb = ClusterBytes();
    const quint64 last = quint64(m_dwClusterCount) + 1;
    emit SetMaxProgressValue(m_dwClusterCount);
    WindowReader reader(kSector, kWindowBytes);
    OpenHfsProbe();
    const quint64 dataStart = ClusterToSector(2) * m_dwSectorSize;
    // The clusters that lie whole in the volume.
    const quint64 end = cb && m_qwVolumeBytes > dataStart
                            ? std::min<quint64>(last + 1, (m_qwVolumeBytes - dataStart) / cb + 2)
                            : 2;
    if (m_dwClusterCount && end > 2 && reader.Open(m_strSourcePath)) {
        RawFileSys raw(reader, Request().StopFlag());
        const SignatureTable table(Request().types);
        const CarveSource source{m_strSourcePath, m_qwStartSector * m_dwSourceSectorSize / kSector, ~quint64(0),
                                 kSector, cb / kSector, kWindowBytes / kSector, kSlackBytes / kSector};
        // The walk counts 512-byte sectors from the volume's start.
        const auto clusterAt = [&](quint64 s) { return (s * kSector - dataStart) / cb + 2; };
        quint64 nextReport = 0;
        CarvePass pass(source, Request(), reader, raw, Request().deep ? &table : nullptr);
        pass.Run(
            {CarveRange{dataStart / kSector, (dataStart + (end - 2) * cb) / kSector}},
            [&](quint64 s, const quint8* p, quint64 held) {
                const quint64 c = clusterAt(s);
                if (c >= nextReport) {
                    emit SetProgressValue(static_cast<unsigned long>(c));
                    emit ProcessInfo(tr("Reading Cluster ") + QString::number(c) + tr(" of ")
                                     + QString::number(m_dwClusterCount));
                    nextReport = c + kWindowBytes / cb;
                }
                if (IsDirectoryCluster(p, cb)) {
                    m_FoundDirClusters.push_back(quint32(c));
                    NoteSetTail(p, cb, quint32(c));
                    return UnitStep{};
                }
                const quint64 first = s * kSector / m_dwSectorSize;
                const bool taken = CollectNtfsRecords(p, cb, quint32(held), first) || ProbeHfsNodes(p, cb, first)
                                   || FindFatDirectoryStart(p, cb, first);
                return UnitStep{!taken, 1};
            },
            [&](quint64 s, CarveResult&& found) -> quint64 {
                AddCarvedEntry(found, quint32(clusterAt(s)));
                return found.skipsFile ? (found.length + cb - 1) / cb : 1;
            });
    }
    // What the walk met before a stop (the user's, or a source that stopped
    // answering) is still listed.
    const StopHeldBack listFinds(Request());
    AddLostFolders();
    m_FoundDirClusters.clear();
    m_SetTails.clear();
    SetPhase(tr("Phase 5 of 6"), 5);
    if (!Request().Stopped())
        AddFatFolders();
    m_FoundFatDirs.clear();
    SetPhase(tr("Phase 6 of 6"), 2);
    if (!Request().Stopped())
        AddNtfsFolders();
    if (!Request().Stopped())
        ProcessFoundHfsNodes(kHfsTreesUnderExFat);
    m_HfsNodes.Clear();
}

// Sectors of the cluster that start a FAT directory are kept for the FAT
// folder step; such a cluster is not searched for signatures.
bool CexFAT::FindFatDirectoryStart(const unsigned char* cluster, quint32 bytes, quint64 firstSector)
{
    bool found = false;
    for (quint32 k = 0; k * m_dwSectorSize + 64 <= bytes; ++k) {
        const unsigned char* p = cluster + quint64(k) * m_dwSectorSize;
        if (!StartsFatDirectory(p))
            continue;
        found = true;
        const quint32 own = quint32(ReadLE16(p + 20)) << 16 | ReadLE16(p + 26);
        const quint32 parent = quint32(ReadLE16(p + 52)) << 16 | ReadLE16(p + 58);
        if (own <= m_qwTotalSectors && parent <= m_qwTotalSectors)
            m_FoundFatDirs.push_back({firstSector + k, own, parent, false});
    }
    return found;
}

// Directory clusters no walk has reached yet become folders "Folder <n>"
// under "Lost Folder(s)". The root's own tree is walked first, so the live
// tree and every cluster of its folders are known before any lost folder is
// made; a cluster inside an already walked folder is never listed again.
void CexFAT::AddLostFolders()
{
    m_Folders.clear();
    m_Visited.clear();
    m_Covered.assign(quint64(m_dwClusterCount) + 2, false);
    if (m_nFsType == 3 && m_dwRootCluster >= 2 && m_dwRootCluster <= quint64(m_dwClusterCount) + 1) {
        m_Visited.insert(m_dwRootCluster);
        WalkFolder(FolderClusters(m_dwRootCluster, 0, false, false), -1, false, WalkKind::Found, 0);
    }
    bool madeLostRoot = false;
    for (quint32 c : m_FoundDirClusters) {
        if (Request().Stopped())
            break;
        if (c < m_Covered.size() && m_Covered[c])
            continue;
        if (!madeLostRoot) {
            AddMadeUpFolder(kLostFoldersId, kTreeRootParent, 1, tr("Lost Folder(s)"), 0);
            madeLostRoot = true;
        }
        tagNTDIR folder{};
        folder.dwId = m_dwNextId++;
        folder.dwParentId = kLostFoldersId;
        folder.llLocation = c;
        folder.bAttributes = 0x10;
        char16_t name[260] = {};
        SetName(name, tr("Folder") + QLatin1Char(' ') + QString::number(c));
        m_Folders.push_back({folder, QString::fromUtf16(name), -1, true});
        const int node = int(m_Folders.size()) - 1;
        ListEntry(&folder, name);
        m_Visited.insert(c);
        WalkFolder(FolderClusters(c, 0, false, false), node, false, WalkKind::Found, 0);
    }
}

// A file found by signature goes under "Raw Data" in a folder of its type; a
// type folder takes 2,501 files, then "<type>1", "<type>2" ... follow.
// Carved clusters lie in the cluster heap of the volume, which starts at a
// sector of the source in the source's own sector size.
CarvedLocation CexFAT::CarvedFileLocation() const
{
    CarvedLocation at;
    at.origin = m_qwStartSector * m_dwSourceSectorSize + ClusterToSector(2) * m_dwSectorSize;
    at.unitBytes = ClusterBytes();
    at.first = 2;
    at.entryCode = kEntryExFat;
    return at;
}

void CexFAT::AddCarvedEntry(const CarveResult& found, quint32 cluster)
{
    const QString type = found.extension.left(kMaxTypeUnits);
    GlobalApp& app = App();
    if (!m_bRawDataMade) {
        const quint32 id = quint32(m_nNextRawDataId--);
        m_dwRawDataId = AddMadeUpFolder(id, kTreeRootParent, id, tr("Raw Data"), 0, 0x04);
        m_bRawDataMade = 1;
    }
    CarvedTypeFolder* folder = nullptr;
    QString folderName = type;
    int suffix = 0;
    for (CarvedTypeFolder& f : m_CarvedTypeFolders) {
        if (f.name != folderName)
            continue;
        if (f.files + 1 < kFilesPerTypeFolder) {
            folder = &f;
            break;
        }
        folderName = type + QString::number(++suffix);
    }
    if (!folder) {
        const quint32 id = quint32(m_nNextCarvedId--);
        AddMadeUpFolder(id, m_dwRawDataId, id, folderName, 0, 0x04);
        m_CarvedTypeFolders.push_back({folderName, id, 0});
        folder = &m_CarvedTypeFolders.back();
    } else {
        ++folder->files;
    }
    tagNTDIR file{};
    file.dwId = quint32(m_nNextCarvedId--);
    file.dwParentId = folder->id;
    FillCarvedEntry(found, CarvedFileLocation().Bytes(cluster), &file);
    const QString fileName = CarvedEntryName(found, cluster, type);
    char16_t name[260] = {};
    SetName(name, fileName);
    ListEntry(&file, name);
    app.dwNextSyntheticId = quint32(m_nNextCarvedId);
}
