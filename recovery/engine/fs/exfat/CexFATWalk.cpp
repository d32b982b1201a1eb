// Directory entry sets and the tree walk of the quick scan: the live tree from
// the root, then the deleted folders met on the way. A folder is read whole,
// so entry sets that cross a cluster boundary stay whole; a folder is walked
// once per scan whatever links to it, and the depth is bounded.
#include "recovery/engine/fs/exfat/CexFAT.h"

#include "common/ByteOrder.h"
#include "common/FileSystemCodes.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/SizeField.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
constexpr quint32 kSlot = 32;
constexpr int kMaxDepth = 1024;
// exFAT directories hold at most 256 MiB.
constexpr quint64 kMaxDirectoryBytes = 256ull << 20;

bool IsPrimary(quint8 type)
{
    return type == 0x85 || type == 0x05;
}

// The set checksum over `count` slots from the primary, its own field left
// out; a deleted set is summed as it was written, with the in-use bits set.
bool SetChecksumMatches(const unsigned char* set, quint32 count)
{
    quint16 sum = 0;
    for (quint32 i = 0; i < count * kSlot; ++i) {
        if (i == 2 || i == 3)
            continue;
        const quint8 byte = i % kSlot == 0 ? quint8(set[i] | 0x80) : set[i];
        sum = quint16(((sum & 1) ? 0x8000 : 0) + (sum >> 1) + byte);
    }
    return sum == ReadLE16(set + 2);
}

bool IsSecondary(quint8 type)
{
    return (type & 0x7F) == 0x40 || (type & 0x7F) == 0x41;
}

// Whether the folder's listing may go on past these bytes: no slot in them
// marks the end of the directory.
bool ListingGoesOn(const unsigned char* bytes, quint32 length)
{
    for (quint32 at = 0; at + kSlot <= length; at += kSlot)
        if (bytes[at] == 0x00)
            return false;
    return length > 0;
}
} // namespace

// A file entry set from its primary entry at `at`: the stream extension and
// as many name entries as follow, never past the buffer nor past the set's
// secondary count. The name stops at NameLength.
bool CexFAT::ParseEntrySet(const unsigned char* buffer, quint32 length, quint32 at, EntrySet* set)
{
    const unsigned char* primary = buffer + at;
    if (at + kSlot > length || !IsPrimary(primary[0]))
        return false;
    *set = EntrySet();
    tagNTDIR& e = set->entry;
    e.bAttributes = quint8(ReadLE16(primary + 4));
    e.dwModDate = ReadLE32(primary + 12);
    e.dwCreateDate = ReadLE32(primary + 8);
    e.dwId = m_dwNextId++;
    if (primary[0] == 0x05)
        e.bFlags |= 0x01;
    quint32 remaining = primary[1];
    quint32 units = 0;
    quint32 pos = at + kSlot;
    for (; remaining > 0 && pos + kSlot <= length; --remaining, pos += kSlot) {
        const unsigned char* s = buffer + pos;
        if ((s[0] == 0xC0 || s[0] == 0x40) && !set->hasStream) {
            set->hasStream = true;
            set->secondaryFlags = s[1];
            set->nameLength = s[3];
            e.llSize = ReadLE64(s + 8);
            e.llLocation = qint64(ReadLE32(s + 20));
            set->dataLength = ReadLE64(s + 24);
        } else if ((s[0] == 0xC1 || s[0] == 0x41) && set->hasStream) {
            for (quint32 i = 0; i < 15 && units < set->nameLength; ++i)
                set->name[units++] = char16_t(ReadLE16(s + 2 + 2 * i));
        } else {
            break;
        }
    }
    set->end = pos;
    if (set->hasStream && set->secondaryFlags != 3)
        e.bFlags |= 0x02;
    return set->hasStream;
}

// The clusters of a folder: a contiguous one as the run its data length
// covers, a deleted one by its first cluster (its chain may be reused), any
// other through the FAT, or by its first cluster where there is none.
CexFAT::FolderRun CexFAT::FolderClusters(quint32 first, quint64 dataLength, bool contiguous, bool deleted)
{
    FolderRun run;
    const quint64 last = quint64(m_dwClusterCount) + 1;
    const auto pastSource = [&](quint64 c) { return c > last && c <= quint64(m_dwVolumeClusters) + 1; };
    if (first < 2 || first > last || ClusterBytes() == 0) {
        run.pastSource = pastSource(first);
        return run;
    }
    const quint64 maxClusters = kMaxDirectoryBytes / ClusterBytes() + 1;
    bool guessed = false;
    if (contiguous) {
        const quint64 wanted = std::min((dataLength + ClusterBytes() - 1) / ClusterBytes(), maxClusters);
        const quint64 n = std::min(wanted, last - first + 1);
        run.pastSource = wanted > n && pastSource(first + n);
        for (quint64 i = 0; i < std::max<quint64>(n, 1); ++i)
            run.clusters.push_back(quint32(first + i));
    } else if (deleted || m_nFatMode != 0) {
        run.clusters.push_back(first);
        guessed = true;
        // Without the FAT a live folder's later clusters are nowhere known.
        run.restUnknown = !deleted && dataLength > ClusterBytes();
    } else {
        quint32 bytes = 0;
        quint32* chain = GetClusterChain(first, &bytes);
        run.clusters.assign(chain, chain + std::min<quint64>(bytes / 4, maxClusters));
        std::free(chain);
        quint32 next = 0;
        run.pastSource = !run.clusters.empty() && FatEntry(run.clusters.back(), &next) && pastSource(next);
    }
    run.owned = run.clusters.size();
    if (guessed && first < last)
        run.clusters.push_back(first + 1);
    return run;
}

void CexFAT::WalkDirectoryTree()
{
    m_Folders.clear();
    m_Queue.clear();
    m_Queued.clear();
    if (m_dwRootCluster < 2 || m_dwRootCluster > quint64(m_dwClusterCount) + 1)
        m_dwRootCluster = 4;
    m_Visited.insert(m_dwRootCluster);
    WalkFolder(FolderClusters(m_dwRootCluster, 0, false, false), kRootNode, false, WalkKind::Root, 0);
    if (!Request().Stopped())
        WalkDeletedFolders();
    m_Queue.clear();
    m_Queued.clear();
}

void CexFAT::BoundSizeField(tagNTDIR* entry, int parentNode)
{
    const quint64 cb = ClusterBytes();
    const quint64 last = LastCluster(true);
    if (cb == 0 || entry->llSize <= (last - 1) * cb)
        return;
    const quint32 first = quint32(entry->llLocation);
    quint64 held = 0;
    if (first >= 2 && first <= last) {
        const bool chained = ChainFollowed(*entry);
        quint32 bytes = 0;
        quint32* chain = chained ? GetClusterChain(first, &bytes, true) : nullptr;
        std::free(chain);
        held = (chained ? bytes / 4 : last - first + 1) * cb;
    }
    KeepSizeField(entry, entry->llSize);
    entry->llSize = held;
    NoteFolderPartlyRead(parentNode);
}

void CexFAT::BoundRunsByKnownStarts()
{
    const quint64 cb = ClusterBytes();
    GlobalApp& app = App();
    for (tagNTDIR* e = app.m_pEntryList; e && cb; e = e->pNext) {
        const quint32 first = quint32(e->llLocation);
        if (e->bFileSystemCode != kEntryExFat || e->llOrigin != 0 || ChainFollowed(*e) || first < 2
            || !SizeFieldBeyond(*e))
            continue;
        const quint32 next = NextListedStart(first, kEntryExFat, m_dwRootCluster, HeapEndCluster());
        const quint64 held = std::min<quint64>(e->llSize, quint64(next - first) * cb);
        app.qwFoundSize -= std::min<quint64>(app.qwFoundSize, e->llSize - held);
        e->llSize = held;
    }
}

void CexFAT::HandleFile(EntrySet& set, int parentNode, WalkKind kind)
{
    if (!Request().kinds.all) {
        if (!PassesKinds(set.name, kind == WalkKind::Root))
            return;
        if (parentNode != kRootNode)
            FlushPendingFolders(parentNode);
    }
    BoundSizeField(&set.entry, parentNode);
    ListEntry(&set.entry, set.name);
}

void CexFAT::HandleFolder(EntrySet& set, int parentNode, quint32 setCluster, quint32 setOffset, bool underDeleted,
                          WalkKind kind, int depth)
{
    const quint32 first = quint32(set.entry.llLocation);
    const bool deleted = set.entry.bFlags & 0x01;
    if (deleted && !m_bDeletedFolderPass && kind != WalkKind::Found) {
        if (!m_Visited.contains(first) && !m_Queued.contains(first)) {
            m_Queued.insert(first);
            m_Queue.push_back({first, parentNode, setCluster, setOffset});
        }
        return;
    }
    const bool seen = m_Visited.contains(first);
    m_Visited.insert(first);
    m_Queued.remove(first);
    const int node = AddFolderNode(set.entry, set.name, parentNode);
    if (Request().kinds.all || kind == WalkKind::Found)
        FlushPendingFolders(node);
    if (seen || depth >= kMaxDepth)
        return;
    const bool nowDeleted = underDeleted || deleted;
    WalkFolder(FolderClusters(first, set.dataLength, set.secondaryFlags == 3, nowDeleted), node, nowDeleted, kind,
               depth + 1);
}

void CexFAT::WalkFolder(const FolderRun& given, int node, bool underDeleted, WalkKind kind, int depth)
{
    const quint32 cb = ClusterBytes();
    FolderRun run = given;
    const std::vector<quint32>& clusters = run.clusters;
    if (run.pastSource || run.restUnknown)
        NoteFolderPartlyRead(node);
    if (clusters.empty() || cb == 0)
        return;
    std::vector<unsigned char> buffer(quint64(clusters.size()) * cb, 0);
    const auto read = [this](quint64 s, quint32 n, unsigned char* out) { return ReadSectors(s, n, out, 0); };
    for (size_t i = 0; i < clusters.size() && !Request().Stopped(); ++i) {
        const bool owned = i < run.owned;
        if (owned && clusters[i] < m_Covered.size())
            m_Covered[clusters[i]] = true;
        // An unreadable sector reads as unused slots; the rest of the cluster is kept.
        // A cluster outside the heap (a damaged or guessed run) is not read: its slots stay unused.
        unsigned char* at = buffer.data() + i * cb;
        const bool inHeap = clusters[i] >= 2 && clusters[i] <= quint64(m_dwClusterCount) + 1;
        if (inHeap && !ReadFolderSectors(ClusterToSector(clusters[i]), m_dwSectorsPerCluster, at, 0, read) && owned)
            NoteFolderPartlyRead(node);
        ++m_dwProgressPos;
        emit SetProgressValue(m_dwProgressPos);
    }
    if (Request().Stopped())
        return;
    // A live folder whose clusters are a guess and whose known ones hold no
    // end mark goes on in clusters nowhere known, unless a found one is shown
    // to follow.
    const bool guessed = clusters.size() > run.owned;
    if (guessed && !underDeleted)
        FollowSetTails(&run, &buffer);
    const quint32 parentId = node == kRootNode ? 0 : m_Folders[size_t(node)].entry.dwId;
    const quint32 length = quint32(buffer.size());
    const quint32 starts = quint32(run.owned * cb);
    if (guessed && !underDeleted && ListingGoesOn(buffer.data(), starts))
        NoteFolderPartlyRead(node);
    quint32 at = 0;
    while (at < starts && at + kSlot <= length && !Request().Stopped()) {
        const quint8 type = buffer[at];
        if (type == 0x81 || type == 0x82 || type == 0x83) {
            at += kSlot;
            continue;
        }
        EntrySet set;
        if (!IsPrimary(type) || !ParseEntrySet(buffer.data(), length, at, &set)) {
            at += kSlot / 2;
            continue;
        }
        // A set that runs on into the guessed cluster is taken from there only
        // when its checksum says those are its own entries; else from what
        // the known clusters hold of it, if that names it.
        const quint32 setSlots = 1 + quint32(buffer[at + 1]);
        if (guessed && at + setSlots * kSlot > starts
            && (at + setSlots * kSlot > length || !SetChecksumMatches(buffer.data() + at, setSlots))
            && (!ParseEntrySet(buffer.data(), starts, at, &set) || set.name[0] == 0)) {
            at += kSlot / 2;
            continue;
        }
        // Sub-folders drop sets without a name; a found folder's also sets that
        // point outside the volume.
        const bool nameless = set.nameLength == 0 || (set.name[0] == 0 && set.name[1] == 0);
        const bool outside = quint64(set.entry.llLocation) >= m_qwTotalSectors;
        if ((kind != WalkKind::Root && nameless) || (kind == WalkKind::Found && outside)) {
            at += kSlot / 2;
            continue;
        }
        const quint32 setCluster = clusters[at / cb];
        const quint32 setOffset = at % cb;
        at = set.end;
        set.entry.dwParentId = parentId;
        if (underDeleted)
            set.entry.bFlags |= 0x01;
        if (IsFolder(set.entry))
            HandleFolder(set, node, setCluster, setOffset, underDeleted, kind, depth);
        else
            HandleFile(set, node, kind);
    }
}

void CexFAT::NoteSetTail(const unsigned char* cluster, quint32 bytes, quint32 number)
{
    constexpr size_t kMostTails = 65536;
    if (bytes < kSlot || !IsSecondary(cluster[0]) || m_SetTails.size() >= kMostTails)
        return;
    SetTail tail{number, 0, {}};
    const quint32 held = std::min<quint32>(bytes, quint32(tail.head.size()));
    while ((tail.leading + 1u) * kSlot <= held && IsSecondary(cluster[tail.leading * kSlot]))
        ++tail.leading;
    std::copy(cluster, cluster + held, tail.head.begin());
    m_SetTails.push_back(tail);
}

quint32 CexFAT::SetTailCluster(const unsigned char* known, quint32 bytes)
{
    // The set the known bytes end inside starts in their last 19 slots.
    quint32 at = bytes;
    for (quint32 k = 1; k <= 19 && k * kSlot <= bytes; ++k) {
        const quint32 pos = bytes - k * kSlot;
        if (IsPrimary(known[pos]) && pos + (1 + quint32(known[pos + 1])) * kSlot > bytes) {
            at = pos;
            break;
        }
    }
    if (at == bytes)
        return 0;
    const quint32 whole = (1 + quint32(known[at + 1])) * kSlot;
    const quint32 have = bytes - at;
    const quint32 missing = (whole - have) / kSlot;
    if (missing > 18)
        return 0;
    std::vector<unsigned char> set(known + at, known + bytes);
    set.resize(whole);
    for (SetTail& tail : m_SetTails) {
        if (tail.cluster == 0 || tail.leading != missing
            || (tail.cluster < m_Covered.size() && m_Covered[tail.cluster]))
            continue;
        std::copy(tail.head.begin(), tail.head.begin() + missing * kSlot, set.begin() + have);
        if (SetChecksumMatches(set.data(), whole / kSlot)) {
            const quint32 found = tail.cluster;
            tail.cluster = 0;
            return found;
        }
    }
    return 0;
}

void CexFAT::FollowSetTails(FolderRun* run, std::vector<unsigned char>* buffer)
{
    const quint32 cb = ClusterBytes();
    const size_t most = size_t(kMaxDirectoryBytes / cb) + 1;
    quint32 checked = 0;   // the known bytes already seen to hold no end mark
    while (!m_SetTails.empty() && run->owned < most && !Request().Stopped()) {
        const quint32 known = quint32(run->owned * cb);
        if (!ListingGoesOn(buffer->data() + checked, known - checked))
            return;
        checked = known;
        const quint32 next = SetTailCluster(buffer->data(), known);
        if (next == 0 || std::find(run->clusters.begin(), run->clusters.begin() + run->owned, next)
                             != run->clusters.begin() + run->owned)
            return;
        // The guess after the known clusters gives way to the one shown to follow.
        run->clusters.resize(run->owned);
        buffer->resize(known);
        run->clusters.push_back(next);
        ++run->owned;
        if (next < m_Covered.size())
            m_Covered[next] = true;
        buffer->resize(quint64(known) + cb, 0);
        ReadCluster(next, 0, buffer->data() + known, m_dwSectorsPerCluster, 0);
        if (next < quint64(m_dwClusterCount) + 1) {
            run->clusters.push_back(next + 1);
            buffer->resize(quint64(known) + 2 * cb, 0);
            ReadCluster(next + 1, 0, buffer->data() + known + cb, m_dwSectorsPerCluster, 0);
        }
    }
}

// The second pass: each deleted folder met by the walk, from its own entry
// set, walked as deleted with everything under it.
void CexFAT::WalkDeletedFolders()
{
    m_bDeletedFolderPass = 1;
    const quint32 cb = ClusterBytes();
    std::vector<unsigned char> buffer(quint64(cb) * 2, 0);
    for (size_t i = 0; i < m_Queue.size() && !Request().Stopped(); ++i) {
        const QueuedFolder q = m_Queue[i];
        if (!m_Queued.contains(q.firstCluster) || m_Visited.contains(q.firstCluster))
            continue;
        // The set may run into the folder's next cluster; the run after it is
        // the best guess left for a deleted folder.
        std::fill(buffer.begin(), buffer.end(), 0);
        ReadCluster(q.setCluster, 0, buffer.data(), m_dwSectorsPerCluster, 0);
        ReadCluster(q.setCluster + 1, 0, buffer.data() + cb, m_dwSectorsPerCluster, 0);
        EntrySet set;
        if (!ParseEntrySet(buffer.data(), quint32(buffer.size()), q.setOffset, &set) || !IsFolder(set.entry))
            continue;
        set.entry.bFlags |= 0x01;
        set.entry.dwParentId = q.parentNode == kRootNode ? 0 : m_Folders[size_t(q.parentNode)].entry.dwId;
        HandleFolder(set, q.parentNode, q.setCluster, q.setOffset, true, WalkKind::Sub, 1);
    }
}
