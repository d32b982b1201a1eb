/*
 * Holds what scanners of the FAT family share: taking the source, listing entries, keeping the
 * folder tree, and turning cluster chains into byte runs. Folders wait as nodes in m_Folders and
 * reach the results when FlushPendingFolders lists them, parents first. The first listed entry
 * creates the results' root, and damage noted before that is kept and applied then. The caches for
 * chains and listed starts live in the object, the latter tied to the scan's serial number.
 */
#include "recovery/engine/fs/FatFamilyScanner.h"

#include "common/Drive.h"
#include "common/SectorRead.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/ForeignNodeSource.h"
#include "recovery/engine/fs/carving/CarvePass.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
constexpr quint8 kDeleted = 0x01;
constexpr quint8 kFoundBySignature = 0x04;
} // namespace

void FatFamilyScanner::ResetScanCounts()
{
    GlobalApp& app = App();
    app.dwFileCount = 0;
    app.dwScanCountB = 0;
    app.dwScanCountC = 0;
    app.qwFoundSize = 0;
    app.bScannerFlagC = 0;
    m_qwStartSector = m_qwEndSector = m_qwTotalSectors = 0;
    // Counting starts at 2 because PlaceEntry uses 1 as the root's id.
    m_dwNextId = 2;
    m_dwProgressPos = 0;
    m_bRootPartlyRead = false;
}

void FatFamilyScanner::TakeSource(const ScanRequest& request)
{
    TakeRequest(request);
    App().strSourcePath = request.path;
    m_strSourcePath = request.path;
    m_qwStartSector = m_qwOrigStart = request.startSector;
    m_qwEndSector = m_qwOrigEnd = request.endSector;
    m_bImageSource = request.image ? 1 : 0;
}

ForeignNodeSource FatFamilyScanner::HfsNodeSource() const
{
    return {m_strSourcePath, m_dwSectorSize, m_bAbsoluteSectors ? 0 : m_qwStartSector, m_qwTotalSectors, ScanSerial()};
}

void FatFamilyScanner::ProcessFoundHfsNodes(int kind)
{
    m_HfsNodes.HandOverToHfsScanner(Store(), kind);
}

void FatFamilyScanner::OpenSource()
{
    CloseSource();
    m_fd = OpenDevice(m_strSourcePath);
}

void FatFamilyScanner::CloseSource()
{
    if (m_fd > 0)
        CloseDevice(m_fd);
    // Marks the source as closed, so a second call does nothing and OpenSource can call this at
    // any time.
    m_fd = -1;
}

bool FatFamilyScanner::PlaceEntry(tagNTDIR* record)
{
    if (record->dwParentId == 0)
        record->dwParentId = 1;
    return true;
}

// The first call also creates the tree root and counts it, so after one file dwScanCountC is 2,
// dwScanCountB 1 and dwFileCount 1. A dwScanCountC other than 0 therefore tells
// NoteFolderPartlyRead that the root exists.
void FatFamilyScanner::CountListedEntry(const tagNTDIR& entry, AddEntryMode mode)
{
    GlobalApp& app = App();
    if (app.dwScanCountC == 0) {
        emit SetMaxProgressValue(100000);
        m_dwProgressPos = 1;
        emit SetProgressValue(m_dwProgressPos);
        app.dwScanCountC += 1;
        app.dwScanCountB += 1;
        Store()->CreateTreeRoot(mode);
        if (m_bRootPartlyRead)
            ResultStore::MarkFolderPartlyRead(0, 0);
        emit SetStatusMsg(false);
    }
    app.dwScanCountC += 1;
    if (IsFolder(entry)) {
        app.dwScanCountB += 1;
    } else {
        app.dwFileCount += 1;
        app.qwFoundSize += entry.llSize;
    }
}

void FatFamilyScanner::ListEntry(tagNTDIR* entry, char16_t* name, bool advance, const QString& text,
                                 quint8 fileSystem)
{
    // Counting comes first because the first count creates the root that the entry is then added
    // under.
    CountListedEntry(*entry, kModeFat);
    entry->bFileSystemCode = fileSystem;
    Store()->AddEntryToTree(entry, name, kModeFat);
    if (advance) {
        ++m_dwProgressPos;
        emit SetProgressValue(m_dwProgressPos);
    }
    emit SetStatusMsg(false);
    emit ProcessInfo(QString::number(App().dwScanCountC) + QLatin1Char(' ') + text);
}

bool FatFamilyScanner::PassesKinds(const char16_t* name, bool root) const
{
    // Every listed entry passes here: the name is only looked at when some kinds are chosen.
    const FileKindChoice& kinds = Request().kinds;
    if (!kinds.some)
        return !root;
    return ResultStore::HasWantedExtension(QString::fromUtf16(name, ResultStore::NameLength(name)), kinds.extensions);
}

// Returns an index, not a pointer, because m_Folders may move its nodes as it grows.
int FatFamilyScanner::AddFolderNode(const tagNTDIR& entry, const char16_t* name, int parent)
{
    m_Folders.push_back({entry, QString::fromUtf16(name, ResultStore::NameLength(name)), parent, false});
    return int(m_Folders.size()) - 1;
}

// Counts a folder once, however many of its reads fail. For a folder not listed yet the flag stays
// in the stored entry, and FlushPendingFolders copies it into the record it lists; a listed one is
// marked in the results at once.
void FatFamilyScanner::NoteFolderPartlyRead(int node)
{
    if (node == kRootNode) {
        if (m_bRootPartlyRead)
            return;
        m_bRootPartlyRead = true;
        if (App().dwScanCountC != 0)
            ResultStore::MarkFolderPartlyRead(0, 0);
    } else {
        FolderNode& folder = m_Folders[size_t(node)];
        if (folder.entry.bPartlyRead)
            return;
        folder.entry.bPartlyRead = 1;
        if (folder.listed)
            ResultStore::MarkFolderPartlyRead(folder.entry.dwId, folder.entry.bFileSystemCode);
    }
    ++App().dwPartlyReadFolders;
}

// Tries the whole stretch in one read, then sector by sector, so one bad sector costs only its own
// slots. The buffer can be parsed even when the result is false, which only says that some sector
// was lost.
bool FatFamilyScanner::ReadFolderSectors(quint64 sector, quint32 count, unsigned char* buffer, unsigned char freeSlot,
                                         const std::function<bool(quint64, quint32, unsigned char*)>& read) const
{
    if (read(sector, count, buffer))
        return true;
    const quint32 ss = m_dwSectorSize;
    bool whole = true;
    for (quint32 k = 0; k < count; ++k) {
        unsigned char* at = buffer + quint64(k) * ss;
        if (read(sector + k, 1, at))
            continue;
        whole = false;
        std::memset(at, 0, ss);
        // Each 32-byte slot of a lost sector gets the free mark, 16 of them in 512 bytes, so the
        // parser passes over them and goes on to the sectors behind, where a zeroed slot could be
        // taken for the end of the folder.
        for (quint32 slot = 0; slot < ss; slot += 32)
            at[slot] = freeSlot;
    }
    return whole;
}

// Climbs from the node to the nearest listed ancestor, then lists what it passed in reverse. For
// A/B/C with A already listed it collects C, B and lists B, then C, so a parent is in the results
// before its child.
void FatFamilyScanner::FlushPendingFolders(int node)
{
    std::vector<int> pending;
    for (int n = node; n != kRootNode && !m_Folders[size_t(n)].listed; n = m_Folders[size_t(n)].parent)
        pending.push_back(n);
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
        FolderNode& folder = m_Folders[size_t(*it)];
        tagNTDIR record{};
        static_cast<StoredNTDIR&>(record) = folder.entry;
        char16_t name[260] = {};
        std::memcpy(name, folder.name.utf16(), size_t(std::min<qsizetype>(folder.name.size(), 259)) * 2);
        ListFolder(&record, name);
        folder.listed = true;
    }
}

// The copy comes from calloc and belongs to the caller; AddClusterRuns releases such a list with
// free. An empty list and a failed allocation both give null with 0 bytes.
quint32* FatFamilyScanner::CopyClusterList(const std::vector<quint32>& list, quint32* bytes)
{
    *bytes = 0;
    if (list.empty())
        return nullptr;
    auto* out = static_cast<quint32*>(std::calloc(list.size(), sizeof(quint32)));
    if (!out)
        return nullptr;
    std::memcpy(out, list.data(), list.size() * sizeof(quint32));
    *bytes = quint32(list.size() * sizeof(quint32));
    return out;
}

// Stops at a number outside 2 to end - 1, when next gives no successor, or at a cluster already in
// this chain, so a looping chain ends. The last good cluster stays in the list.
std::vector<quint32> FatFamilyScanner::FollowChain(quint32 first, quint64 end,
                                                   const std::function<bool(quint32, quint32*)>& next)
{
    std::vector<quint32> list;
    if (m_ChainSeen.size() < end / 8 + 1)
        m_ChainSeen.assign(end / 8 + 1, 0);
    GlobalApp& app = App();
    quint32 c = first;
    while (c >= 2 && c < end) {
        if (app.bReadOnGuiThread)
            QCoreApplication::processEvents();
        // One bit per cluster: cluster 21 is bit 5 of byte 2.
        quint8& bits = m_ChainSeen[c / 8];
        const quint8 bit = quint8(1u << (c % 8));
        if (bits & bit)
            break;
        bits |= bit;
        list.push_back(c);
        if (!next(c, &c))
            break;
    }
    // Clears only the bytes this chain touched, which leaves the map all zero for the next call
    // without wiping it for the whole volume.
    for (quint32 v : list)
        m_ChainSeen[v / 8] = 0;
    return list;
}

std::vector<quint32> FatFamilyScanner::ConsecutiveClusters(quint32 first, quint64 size, quint64 clusterBytes,
                                                           quint64 last, bool honourStop) const
{
    std::vector<quint32> list;
    // A size with the top bit set counts as empty, and first > last must be turned away here or
    // the count below would wrap.
    if (clusterBytes == 0 || qint64(size) <= 0 || first < 2 || first > last)
        return list;
    // The cluster last is included: 10000 bytes in 4096-byte clusters need 3, but with first 10
    // and last 11 only 2 are given.
    const quint64 wanted = std::min((size + clusterBytes - 1) / clusterBytes, last - first + 1);
    list.reserve(size_t(wanted));
    GlobalApp& app = App();
    for (quint64 i = 0; i < wanted && !(honourStop && Request().Stopped()); ++i) {
        if (app.bReadOnGuiThread)
            QCoreApplication::processEvents();
        list.push_back(quint32(first + i));
    }
    return list;
}

// Takes over the list and frees it on every path, so the caller must not use it afterwards. The
// last cluster is added whole, so the runs may go past size; they stay short of it when the list
// ends early or holds a bad cluster.
void FatFamilyScanner::AddClusterRuns(ByteRuns* runs, quint32* list, quint32 listBytes, quint64 clusterBytes,
                                      quint64 size, quint64 end, const std::function<quint64(quint32)>& byteOf)
{
    quint64 covered = 0;
    for (quint32 i = 0; list && i < listBytes / 4 && covered < size; ++i) {
        if (list[i] < 2)
            break;
        const quint64 at = byteOf(list[i]);
        // A cluster that would cross the end is left out whole. Testing at >= end first keeps end
        // - at from wrapping.
        if (at >= end || clusterBytes > end - at)
            break;
        AddByteRun(runs, at, clusterBytes, end);
        covered += clusterBytes;
    }
    std::free(list);
}

quint32 FatFamilyScanner::NextListedStart(quint32 cluster, quint8 code, quint32 root, quint32 end)
{
    // The sorted starts are built once per scan serial and reused, so each later lookup is a
    // binary search instead of a walk over all entries.
    if (m_llListedStartsSerial != ScanSerial()) {
        m_ListedStarts.clear();
        if (root >= 2)
            m_ListedStarts.push_back(root);
        for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext)
            if (e->bFileSystemCode == code && e->llOrigin == 0 && !(e->bFlags & (kDeleted | kFoundBySignature)))
                m_ListedStarts.push_back(EntryFirstCluster(*e));
        std::sort(m_ListedStarts.begin(), m_ListedStarts.end());
        m_llListedStartsSerial = ScanSerial();
    }
    // upper_bound looks strictly beyond the cluster, so a file's own start is never its limit.
    const auto next = std::upper_bound(m_ListedStarts.begin(), m_ListedStarts.end(), cluster);
    return next == m_ListedStarts.end() || *next > end ? end : *next;
}

// For a file assumed to lie in one piece. With first 100, the next listed start 103, 4096-byte
// clusters and 20000 bytes wanted, it returns 3 * 4096 = 12288 and notes why. When no listed start
// lies before end, the wanted size comes back unchanged.
quint64 FatFamilyScanner::RunUpToNextListed(quint32 first, quint64 wanted, quint64 cb, quint8 code, quint32 root,
                                             quint32 end)
{
    const quint32 next = NextListedStart(first, code, root, end);
    if (cb == 0 || next <= first || next >= end || quint64(next - first) * cb >= wanted)
        return wanted;
    m_strRunsShort = tr("its data would run into another file's clusters");
    return quint64(next - first) * cb;
}

void FatFamilyScanner::NoteRunsShort(const ByteRuns& runs, quint64 size)
{
    quint64 covered = 0;
    for (const auto& run : runs)
        covered += run.second;
    // A reason noted earlier, such as the one from RunUpToNextListed, is more exact and is kept.
    if (covered < size && m_strRunsShort.isEmpty())
        m_strRunsShort = tr("its clusters hold only %1 of its %2 bytes").arg(covered).arg(size);
}

// A carved entry holds a byte position, which is turned back into a cluster; other entries hold
// the cluster in the low 32 bits. A position that is no cluster's start gives 0, which is below
// the first valid cluster, 2.
quint32 FatFamilyScanner::EntryFirstCluster(const StoredNTDIR& e) const
{
    const CarvedLocation carved = CarvedFileLocation();
    if (!carved.Holds(e))
        return quint32(quint64(e.llLocation) & 0xFFFFFFFFu);
    quint64 cluster = 0;
    return carved.Unit(e.llLocation, &cluster) && cluster <= 0xFFFFFFFFu ? quint32(cluster) : 0;
}

CarveSource FatFamilyScanner::DeepCarveSource(quint32 spc) const
{
    const bool small = m_qwTotalSectors < kSmallVolumeSectors;
    CarveSource source;
    source.path = m_strSourcePath;
    source.baseSector = m_qwStartSector;
    source.endSector = m_qwTotalSectors;
    source.sectorSize = m_dwSectorSize;
    source.unitSectors = spc;
    // The window is cut down to a multiple of the cluster size, but never below one cluster, so no
    // cluster is split between two windows.
    source.windowSectors = small ? spc : std::max<quint32>(CarveSource::kWindowSectors / spc, 1) * spc;
    if (small)
        source.slackSectors = 0;
    return source;
}

// perWindow must not be 0. With 10000 clusters and 64 per window the bar runs to 156.
void FatFamilyScanner::StartWindowProgress(quint64 end, quint32 perWindow)
{
    App().dwPhase = 5;
    emit SetMaxProgressValue((unsigned long)(end / perWindow));
    m_dwProgressPos = 1;
    emit SetProgressValue(m_dwProgressPos);
}

// The caller keeps the counter and starts it at 0. The first call reports and sets it to 2, and 48
// more calls bring it to 50, so calls 1, 50 and 99 report.
void FatFamilyScanner::ReportWindow(quint64 w, quint64 end, quint32* message)
{
    if (*message == 0 || *message == 50) {
        emit ProcessInfo(tr("Reading Cluster  ") + QString::number(w) + tr(" of  ") + QString::number(end));
        emit SetProgressValue(m_dwProgressPos);
        *message = 2;
    } else {
        ++*message;
    }
    emit SetStatusMsg(false);
}
