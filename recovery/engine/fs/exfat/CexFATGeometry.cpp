// The geometry of a volume whose boot regions are both unusable, worked out
// from what the heap holds: the clusters that directory entries name (the
// root's up-case table, sub-folders) against the sectors where those things
// lie, and the bitmap's length against the clusters a heap start leaves.
// Each cluster size is tried and the heap start that puts the most of them in
// place wins, as long as nothing else does as well.
#include "recovery/engine/fs/exfat/CexFAT.h"

#include "common/ByteOrder.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

namespace {
constexpr quint32 kSector = 512;
constexpr quint32 kSlot = 32;
constexpr quint32 kWindowBytes = 4u << 20;
constexpr int kMostClusterShift = 16;            // 32 MiB clusters
constexpr size_t kMostFolders = 65536;
// Folders and directory sectors that pair up into candidate heap starts.
constexpr size_t kPairFolders = 128;
constexpr size_t kPairSectors = 1024;
constexpr int kFinalists = 8;
// The search ends early once the winner is this clear.
constexpr int kClearScore = 4;
constexpr quint64 kDecideEveryBytes = 64ull << 20;

struct HeapEvidence {
    QSet<quint64> dirSectors;
    std::vector<quint64> firstDirSectors;   // the first ones met, for the pairing
    std::vector<quint32> folders;           // sub-folders' first clusters
    QSet<quint32> folderSeen;
    quint64 rootSector = ~0ull;
    quint32 upcaseCluster = 0;
    quint64 upcaseBytes = 0;
    quint32 upcaseChecksum = 0;
    quint64 bitmapBytes = 0;                // the root's allocation bitmap: a bit per cluster
    std::vector<quint64> upcaseStarts;      // sectors that begin like an up-case table
    quint64 fatSector = ~0ull;              // the first sector that begins like a FAT
};

struct Candidate {
    int shift = 0;
    quint64 heap = 0;
    int score = 0;
};

// Up-case tables map the first characters to themselves.
bool BeginsLikeUpcase(const unsigned char* p)
{
    for (quint32 i = 0; i < 16; ++i)
        if (ReadLE16(p + 2 * i) != i)
            return false;
    return true;
}

bool BeginsLikeFat(const unsigned char* p)
{
    return ReadLE32(p) == 0xFFFFFFF8 && ReadLE32(p + 4) == 0xFFFFFFFF;
}

quint32 UpcaseChecksum(const unsigned char* p, quint64 bytes)
{
    quint32 sum = 0;
    for (quint64 i = 0; i < bytes; ++i)
        sum = ((sum & 1) ? 0x80000000u : 0) + (sum >> 1) + p[i];
    return sum;
}

// What one directory sector names: the root's bitmap and up-case entries,
// and the first cluster of every sub-folder whose entry set it holds whole.
void NoteDirectorySector(const unsigned char* p, quint64 sector, HeapEvidence* ev)
{
    ev->dirSectors.insert(sector);
    if (ev->firstDirSectors.size() < kPairSectors)
        ev->firstDirSectors.push_back(sector);
    for (quint32 at = 0; at + kSlot <= kSector; at += kSlot) {
        const unsigned char* s = p + at;
        if (s[0] == 0x81 || s[0] == 0x82) {
            if (ev->rootSector == ~0ull)
                ev->rootSector = sector;
            if (s[0] == 0x81 && !ev->bitmapBytes)
                ev->bitmapBytes = ReadLE64(s + 24);
            if (s[0] == 0x82 && !ev->upcaseCluster) {
                ev->upcaseChecksum = ReadLE32(s + 4);
                ev->upcaseCluster = ReadLE32(s + 20);
                ev->upcaseBytes = ReadLE64(s + 24);
            }
        } else if (s[0] == 0x85 && (ReadLE16(s + 4) & 0x10) && at + 2 * kSlot <= kSector && s[kSlot] == 0xC0) {
            const quint32 first = ReadLE32(s + kSlot + 20);
            if (first >= 2 && ev->folders.size() < kMostFolders && !ev->folderSeen.contains(first)) {
                ev->folderSeen.insert(first);
                ev->folders.push_back(first);
            }
        }
    }
}

int FolderMatches(const HeapEvidence& ev, int shift, quint64 heap)
{
    int n = 0;
    for (quint32 f : ev.folders)
        n += ev.dirSectors.contains(heap + (quint64(f - 2) << shift)) ? 1 : 0;
    return n;
}

// The candidates: for each cluster size, the heap start the up-case table
// gives, and the starts that pair a sub-folder with a directory sector most
// often. Each is scored on every folder found.
std::vector<Candidate> Candidates(const HeapEvidence& ev, quint64 upcaseSector, quint64 heldSectors)
{
    std::vector<Candidate> out;
    for (int shift = 0; shift <= kMostClusterShift; ++shift) {
        std::vector<quint64> starts;
        if (upcaseSector != ~0ull && ev.upcaseCluster >= 2
            && upcaseSector >= (quint64(ev.upcaseCluster - 2) << shift))
            starts.push_back(upcaseSector - (quint64(ev.upcaseCluster - 2) << shift));
        QHash<quint64, int> votes;
        for (size_t i = 0; i < ev.folders.size() && i < kPairFolders; ++i) {
            const quint64 offset = quint64(ev.folders[i] - 2) << shift;
            for (quint64 s : ev.firstDirSectors)
                if (s >= offset)
                    ++votes[s - offset];
        }
        std::vector<std::pair<int, quint64>> ranked;
        for (auto it = votes.cbegin(); it != votes.cend(); ++it)
            ranked.emplace_back(it.value(), it.key());
        const size_t keep = std::min<size_t>(ranked.size(), kFinalists);
        const auto moreVotes = [](const auto& a, const auto& b) {
            return a.first > b.first || (a.first == b.first && a.second < b.second);
        };
        std::partial_sort(ranked.begin(), ranked.begin() + qptrdiff(keep), ranked.end(), moreVotes);
        for (size_t i = 0; i < keep; ++i)
            starts.push_back(ranked[i].second);
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        for (quint64 heap : starts) {
            if (heap >= heldSectors)
                continue;
            const bool rootPlaced = ev.rootSector == ~0ull
                                    || (ev.rootSector >= heap && ((ev.rootSector - heap) & ((1ull << shift) - 1)) == 0);
            if (!rootPlaced)
                continue;
            const bool upcasePlaced = upcaseSector != ~0ull && ev.upcaseCluster >= 2
                                      && heap + (quint64(ev.upcaseCluster - 2) << shift) == upcaseSector;
            // A volume with few folders or none is told apart by its bitmap,
            // which holds as many bits as the heap from here holds clusters.
            const quint64 clusters = (heldSectors - heap) >> shift;
            const bool bitmapFits = ev.bitmapBytes && (clusters + 7) / 8 == ev.bitmapBytes;
            out.push_back({shift, heap,
                           FolderMatches(ev, shift, heap) + (upcasePlaced ? 2 : 0) + (bitmapFits ? 2 : 0)});
        }
    }
    return out;
}

// True when one candidate scores at least two and better than every other.
bool Decide(const std::vector<Candidate>& all, Candidate* winner, bool* clear)
{
    Candidate best, second;
    for (const Candidate& c : all) {
        if (c.score > best.score) {
            second = best;
            best = c;
        } else if (c.score > second.score) {
            second = c;
        }
    }
    *winner = best;
    *clear = best.score >= kClearScore && best.score >= 2 * second.score;
    return best.score >= 2 && best.score > second.score;
}

} // namespace

bool CexFAT::UpcaseLiesAt(quint64 sector, quint64 bytes, quint32 checksum)
{
    if (bytes == 0 || bytes > (1u << 20))
        return false;
    const quint32 whole = quint32((bytes + kSector - 1) / kSector * kSector);
    std::vector<unsigned char> table(whole, 0);
    return ReadVolumeBytes(sector * kSector, table.data(), whole, 0)
           && UpcaseChecksum(table.data(), bytes) == checksum;
}

bool CexFAT::FindGeometryFromHeap()
{
    const quint64 held = m_qwVolumeBytes / kSector;
    HeapEvidence ev;
    std::vector<unsigned char> window(kWindowBytes, 0);
    emit ProcessInfo(tr("Searching Critical Information"));
    emit SetMaxProgressValue(static_cast<unsigned long>(std::min<quint64>(held >> 11, 0xFFFFFFFFu)));
    quint64 upcaseSector = ~0ull;
    Candidate winner;
    bool decided = false;
    quint64 nextDecision = kDecideEveryBytes;
    for (quint64 at = 0; at < held && !Request().Stopped(); at += kWindowBytes / kSector) {
        const quint32 sectors = quint32(std::min<quint64>(kWindowBytes / kSector, held - at));
        std::fill(window.begin(), window.end(), 0);
        if (!ReadVolumeBytes(at * kSector, window.data(), sectors * kSector, 0))
            continue;
        for (quint32 i = 0; i < sectors; ++i) {
            const unsigned char* p = window.data() + quint64(i) * kSector;
            if (IsDirectoryCluster(p, kSector))
                NoteDirectorySector(p, at + i, &ev);
            else if (ev.upcaseStarts.size() < 16 && BeginsLikeUpcase(p))
                ev.upcaseStarts.push_back(at + i);
            else if (ev.fatSector == ~0ull && BeginsLikeFat(p))
                ev.fatSector = at + i;
        }
        emit SetProgressValue(static_cast<unsigned long>((at + sectors) >> 11));
        const bool last = at + sectors >= held;
        if ((at + sectors) * kSector < nextDecision && !last)
            continue;
        nextDecision += kDecideEveryBytes;
        if (upcaseSector == ~0ull)
            for (quint64 s : ev.upcaseStarts)
                if (UpcaseLiesAt(s, ev.upcaseBytes, ev.upcaseChecksum)) {
                    upcaseSector = s;
                    break;
                }
        bool clear = false;
        decided = Decide(Candidates(ev, upcaseSector, held), &winner, &clear);
        if (decided && clear)
            break;
    }
    if (!decided || Request().Stopped())
        return false;
    ApplyFoundGeometry(winner.shift, winner.heap, ev.rootSector, ev.fatSector);
    return true;
}

void CexFAT::ApplyFoundGeometry(int shift, quint64 heap, quint64 rootSector, quint64 fatSector)
{
    const quint64 held = m_qwVolumeBytes / kSector;
    m_nFsType = 3;
    m_dwSectorSize = kSector;
    m_dwSectorsPerCluster = 1u << shift;
    m_dwClusterHeapOffset = quint32(heap);
    m_dwClusterCount = m_dwVolumeClusters = quint32(std::min<quint64>((held - heap) >> shift, 0xFFFFFFF0u));
    m_dwRootCluster = rootSector != ~0ull ? quint32(((rootSector - heap) >> shift) + 2) : 0;
    m_dwNextId = m_dwRootCluster ? m_dwRootCluster + 1 : 5;
    // A FAT that starts before the heap is taken for the volume's: its
    // chains place fragmented files.
    m_dwFatOffset = 0;
    m_dwFatLength = 0;
    if (fatSector < heap) {
        const quint64 needed = ((quint64(m_dwClusterCount) + 2) * 4 + kSector - 1) / kSector;
        m_dwFatOffset = quint32(fatSector);
        m_dwFatLength = quint32(std::min<quint64>(heap - fatSector, needed));
    }
    LoadFatWorkFile(m_dwFatLength ? 0 : 2);
    quint32 rootNext = 0;
    if (m_nFatMode == 0 && m_dwRootCluster && (!FatEntry(m_dwRootCluster, &rootNext) || rootNext == 0))
        m_nFatMode = 2;   // that FAT does not know the root: it is not this volume's
}
