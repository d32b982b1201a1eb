// Rebuilding the geometry of a FAT volume whose boot sector is gone, from the
// directory clusters found on it and the first bytes of its FAT copies.
#include "recovery/engine/fs/fat/CDosPartition.h"

#include "common/ByteOrder.h"
#include "recovery/engine/fs/FatSlot.h"


#include <algorithm>
#include <array>
#include <cstring>

namespace {
constexpr quint32 kWindowSectors = 16384;
constexpr size_t kMostCandidates = 50;

// 1, 2, 4, ... 128 -> 0..7; anything else -> -1.
int SizeIndex(quint32 sectors)
{
    for (int k = 0; k < 8; ++k)
        if (sectors == (1u << k))
            return k;
    return -1;
}

// The most voted size, the smaller one on a tie, 0 without votes.
quint8 VoteWinner(const std::array<quint32, 8>& votes)
{
    int best = -1;
    for (int k = 0; k < 8; ++k)
        if (votes[size_t(k)] && (best < 0 || votes[size_t(k)] > votes[size_t(best)]))
            best = k;
    return best < 0 ? 0 : quint8(1u << best);
}

// Where a first FAT copy may start, and the most sectors one copy may take (2^28 four-byte entries).
constexpr quint64 kFirstFatSearch = 64;
constexpr quint64 kMostFatSectors = (quint64(1) << 28) * 4 / 512;
// A root region of at most 4096 entries.
constexpr quint64 kMostRootSectors = 256;

bool IsDirectoryStart(const unsigned char* p)
{
    return std::memcmp(p, ".       ", 8) == 0 && std::memcmp(p + 32, "..      ", 8) == 0;
}

} // namespace

bool CDosPartition::SearchDirectoryClusters(std::vector<DirectoryCandidate>* kept)
{
    m_Candidates.clear();
    emit StopProcess(0);
    emit PhaseMsgStart(1);
    if (m_bDeepScan) {
        SetPhase(tr("Phase 1 of 7"), 1);
        emit ResetProgress();
    }
    emit ProcessInfo(tr("Searching critical information..."));
    OpenSource();
    CollectDirectoryCandidates();
    bool ok = false;
    if (!m_Candidates.empty()) {
        ok = RecoverGeometryAndLoad();
    } else {
        m_nSectorsPerCluster = 0;
        m_dwSectorsPerFat = 0;
    }
    CloseSource();
    if (kept)
        kept->swap(m_Candidates);
    m_Candidates.clear();
    emit ProcessInfo(tr("Entries Found"));
    emit StopProcess(1);
    emit PhaseMsgEnd();
    return ok;
}

bool CDosPartition::FindGeometry(FatGeometry* geometry, quint8* fatType)
{
    emit StopProcess(0);
    emit ProcessInfo(tr("Searching critical information..."));
    OpenSource();
    // A volume of another kind is not read whole twice: with no FAT folder in
    // its first quarter, any further on are left to the exFAT walk's search.
    CollectDirectoryCandidates(true);
    // A layout is taken only where a FAT copy starts as it says.
    const bool found = ((!m_Candidates.empty() && RecoverGeometry()) || GeometryFromFatCopies())
                       && CheckFatMediaBytes() != 2;
    CloseSource();
    m_Candidates.clear();
    emit StopProcess(1);
    if (!found)
        return false;
    geometry->dwSectorsPerFat = m_dwSectorsPerFat;
    geometry->dwReservedSectors = quint32(m_dwReservedSectors);
    geometry->wRootDirSectors = quint16(m_dwRootDirSectors);
    geometry->bSectorsPerCluster = m_nSectorsPerCluster;
    *fatType = m_nFatType;
    return true;
}

// Every sector that starts with "." and ".." entries, up to the first 50 or,
// past a quarter of the volume, once two are known (or, `quarterOnly`, with
// none known).
void CDosPartition::CollectDirectoryCandidates(bool quarterOnly)
{
    m_Candidates.clear();
    emit SetMaxProgressValue((unsigned long)m_qwTotalSectors);
    const QString endText = QString::number(m_qwStartSector + m_qwTotalSectors);
    // No larger than the volume: a small one is searched in a small buffer.
    std::vector<unsigned char> window(size_t(std::min<quint64>(kWindowSectors, m_qwTotalSectors)) * m_dwSectorSize);
    const quint64 quarter = m_qwTotalSectors / 4;
    bool full = false;
    for (quint64 at = 0; at < m_qwTotalSectors && !full && !Request().Stopped(); at += kWindowSectors) {
        if (quarterOnly && at >= quarter && m_Candidates.empty())
            break;
        emit ProcessInfo(tr("Reading sector ") + QString::number(m_qwStartSector + at) + tr(" of ") + endText);
        const quint32 count = quint32(std::min<quint64>(kWindowSectors, m_qwTotalSectors - at));
        const bool read = ReadSectors(at, count, window.data(), 0);
        emit SetProgressValue((unsigned long)at);
        // A failed read leaves the last window in the buffer: judge nothing.
        if (!read)
            continue;
        for (quint32 i = 0; i < count && !full; ++i) {
            if (!IsDirectoryStart(window.data() + size_t(i) * m_dwSectorSize))
                continue;
            const unsigned char* dot = window.data() + size_t(i) * m_dwSectorSize;
            DirectoryCandidate c{};
            c.dwSector = quint32(at + i);
            c.dwCluster = quint32(dot[20] | dot[21] << 8) << 16 | quint32(dot[26] | dot[27] << 8);
            m_Candidates.push_back(c);
            full = m_Candidates.size() >= kMostCandidates || (at >= quarter && m_Candidates.size() >= 2);
        }
    }
}

quint8 CDosPartition::EstimateSectorsPerCluster()
{
    const size_t n = m_Candidates.size();
    std::array<quint32, 8> total{};
    std::vector<std::array<quint32, 8>> rows(n);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            const DirectoryCandidate& a = m_Candidates[i];
            const DirectoryCandidate& b = m_Candidates[j];
            if (b.dwSector <= a.dwSector || b.dwCluster <= a.dwCluster)
                continue;
            const int k = SizeIndex((b.dwSector - a.dwSector) / (b.dwCluster - a.dwCluster));
            if (k < 0)
                continue;
            ++total[size_t(k)];
            ++rows[i][size_t(k)];
            ++rows[j][size_t(k)];
        }
    }
    for (size_t i = 0; i < n; ++i)
        m_Candidates[i].bVote = VoteWinner(rows[i]);
    return VoteWinner(total);
}

void CDosPartition::AddCandidateCount(std::vector<CandidateCount>& counts, quint32 value, quint32 extra)
{
    for (CandidateCount& c : counts) {
        if (c.dwValue == value && c.dwExtra == extra) {
            ++c.dwCount;
            return;
        }
    }
    counts.push_back({value, 1, extra});
}

void CDosPartition::SortCandidateCounts(std::vector<CandidateCount>& counts)
{
    // An exchange sort: triples equal in count and size keep the order this
    // particular exchange gives them, which decides the one tried first.
    const auto before = [](const CandidateCount& a, const CandidateCount& b) {
        if (a.dwCount != b.dwCount)
            return a.dwCount > b.dwCount;
        return qint32(a.dwExtra) > qint32(b.dwExtra);
    };
    for (size_t i = 0; i + 1 < counts.size(); ++i)
        for (size_t j = i + 1; j < counts.size(); ++j)
            if (before(counts[j], counts[i]))
                std::swap(counts[i], counts[j]);
}

bool CDosPartition::StartsFatCopy(quint64 sector)
{
    std::vector<unsigned char> buffer(m_dwSectorSize);
    return ReadSectors(sector, 1, buffer.data(), 0) && buffer[0] == 0xF8 && buffer[1] == 0xFF &&
           buffer[2] == 0xFF;
}

bool CDosPartition::RecoverGeometry()
{
    m_nSectorsPerCluster = EstimateSectorsPerCluster();
    std::vector<CandidateCount> counts;
    for (const DirectoryCandidate& c : m_Candidates) {
        const quint32 d = c.bVote;
        const quint32 u = c.dwSector - d * (c.dwCluster - 2);
        if (d != 0 && u >= 1 && u <= 99999 && (u <= 555 || d >= 8))
            AddCandidateCount(counts, u, d);
    }
    SortCandidateCounts(counts);
    while (counts.size() > 1 && counts.back().dwCount != counts.front().dwCount)
        counts.pop_back();

    m_nFatType = 1;
    m_nFatCount = 2;
    qint64 reserved = 1;
    qint64 root = 32;
    qint64 perFat = 0;
    // Halving a negative remainder would wrap; such a layout has no room for a FAT.
    const auto half = [](qint64 v) { return v > 0 ? v / 2 : 0; };
    // A candidate skipped for its FAT size decides no type and may leave the
    // data area off its voted start: when the last one tried was skipped, no
    // geometry was found (an intact FAT32 boot sector then gets its turn).
    bool checked = false;
    for (const CandidateCount& c : counts) {
        const qint64 u = c.dwValue;
        const quint32 d = c.dwExtra;
        perFat = half(u - reserved - root);
        quint8 type = 0;
        if (perFat <= 18) {
            type = 0;
        } else if (perFat <= 266) {
            type = 1;
            reserved = 13;
            for (quint64 pos = 0; pos <= 13; ++pos) {
                if (StartsFatCopy(pos)) {
                    reserved = qint64(pos);
                    break;
                }
            }
            root = 32;
            perFat = half(u - reserved - 32);
        } else if (perFat <= 1023) {
            checked = false;
            continue;
        } else {
            type = 2;
            reserved = 32;
            bool found = false;
            for (quint64 pos = 32; pos <= 62 && !found; ++pos) {
                if (StartsFatCopy(pos)) {
                    reserved = qint64(pos);
                    found = true;
                }
            }
            // No first copy: the second one ends where the data area starts.
            for (qint64 pos = 32 + (u - 63) / 2; !found && pos < u; ++pos) {
                if (pos >= 0 && StartsFatCopy(quint64(pos)) && u - 2 * (u - pos) >= 32) {
                    reserved = u - 2 * (u - pos);
                    found = true;
                }
            }
            root = 0;
            perFat = half(u - reserved);
        }
        checked = true;
        m_nFatType = type;
        const quint64 fatBytes = quint64(perFat) * m_dwSectorSize;
        const quint64 capacity = type == 2 ? fatBytes / 4 : type == 1 ? fatBytes / 2 : fatBytes * 2 / 3;
        if (m_qwTotalSectors == 0)
            m_qwTotalSectors = capacity * d;
        const bool fits = m_qwTotalSectors >= quint64(u) && (m_qwTotalSectors - quint64(u)) / d < capacity;
        const bool passes = fits && (type == 2   ? reserved >= 32 && perFat > 266
                                     : type == 1 ? reserved <= 20 && perFat <= 266
                                                 : reserved == 1 && perFat <= 19);
        if ((u - reserved - root) & 1)
            ++reserved;
        if (passes) {
            m_nSectorsPerCluster = quint8(d);
            break;
        }
    }
    m_dwSectorsPerFat = checked ? quint32(std::max<qint64>(perFat, 0)) : 0;
    m_dwReservedSectors = qint32(reserved);
    m_dwRootDirSectors = quint32(root);
    return m_dwSectorsPerFat != 0 && m_nSectorsPerCluster != 0;
}

// The two FAT copies still in place give the layout up to the data area: the
// first starts the table, the second repeats its first sector one table on.
// Each directory found then says which cluster size (and, for FAT12/16, which
// root region) puts its "." cluster where it lies; without such a vote the
// root's files and their chains give the size. For a volume without a boot
// sector whose directories are too few to vote, or whose tables fall where no
// vote reaches.
bool CDosPartition::GeometryFromFatCopies()
{
    const quint32 ss = m_dwSectorSize;
    if (ss < 512)
        return false;
    std::vector<unsigned char> head(ss);
    quint64 first = 0;
    while (first < kFirstFatSearch && !(ReadSectors(first, 1, head.data(), 0) && HasMediaSignature(head.data())))
        ++first;
    if (first == kFirstFatSearch)
        return false;
    const quint64 end = std::min<quint64>(m_qwTotalSectors, first + kMostFatSectors + 1);
    std::vector<unsigned char> window(size_t(kWindowSectors) * ss);
    quint64 second = 0;
    for (quint64 at = first + 1; at < end && !second && !Request().Stopped(); at += kWindowSectors) {
        const quint32 count = quint32(std::min<quint64>(kWindowSectors, end - at));
        if (!ReadSectors(at, count, window.data(), 0))
            continue;
        for (quint32 i = 0; i < count && !second; ++i)
            if (std::memcmp(window.data() + size_t(i) * ss, head.data(), ss) == 0)
                second = at + i;
    }
    if (!second)
        return false;
    const quint64 perFat = second - first;
    const quint64 rootStart = first + 2 * perFat;
    const bool fat32 = head[3] == 0x0F && head[4] == 0xFF && head[5] == 0xFF && head[6] == 0xFF;
    m_nFatType = fat32 ? 2 : perFat <= 12 ? 0 : 1;
    m_dwReservedSectors = qint32(first);
    m_dwSectorsPerFat = quint32(perFat);
    m_nFatCount = 2;
    m_dwRootCluster = 0;
    // The root regions mkfs tools and older systems give FAT12/16 volumes.
    const std::vector<quint32> roots = fat32 ? std::vector<quint32>{0} : std::vector<quint32>{32, 14, 7};
    quint32 bestVotes = 0;
    quint32 bestRoot = 0;
    quint8 bestSize = 0;
    for (quint32 root : roots) {
        std::array<quint32, 8> votes{};
        const quint64 dataStart = rootStart + root;
        for (const DirectoryCandidate& c : m_Candidates) {
            if (c.dwCluster < 3 || c.dwSector < dataStart || (c.dwSector - dataStart) % (c.dwCluster - 2))
                continue;
            const int k = SizeIndex(quint32((c.dwSector - dataStart) / (c.dwCluster - 2)));
            if (k >= 0)
                ++votes[size_t(k)];
        }
        const quint8 size = VoteWinner(votes);
        const quint32 count = size ? votes[size_t(SizeIndex(size))] : 0;
        if (count > bestVotes) {
            bestVotes = count;
            bestRoot = root;
            bestSize = size;
        }
    }
    if (!bestVotes) {
        // No folder tells the size: the root's files do. A FAT32 root starts
        // at cluster 2; a fixed root region is the one a folder at cluster 2
        // ends, else the 512 entries formatting tools give a disk.
        bestRoot = fat32 ? 0 : RootRegionFromSlots(rootStart, roots);
        for (const DirectoryCandidate& c : m_Candidates)
            if (!fat32 && c.dwCluster == 2 && c.dwSector > rootStart && c.dwSector - rootStart <= kMostRootSectors)
                bestRoot = quint32(c.dwSector - rootStart);
        // Nothing tells where the data area starts: no layout rather than a guessed one.
        if (!fat32 && !bestRoot)
            return false;
        bestSize = ClusterSizeFromRootChains(rootStart, fat32 ? 1 : bestRoot);
    }
    if (!bestSize)
        return false;
    m_nSectorsPerCluster = bestSize;
    m_dwRootDirSectors = bestRoot;
    return true;
}

// The root region that holds entries or unused slots up to its end and is
// followed by a sector that is neither (cluster 2's data); 0 when none is, as
// when cluster 2 is unused. At most one size can pass.
quint32 CDosPartition::RootRegionFromSlots(quint64 rootStart, const std::vector<quint32>& sizes)
{
    const quint32 ss = m_dwSectorSize;
    const quint32 most = *std::max_element(sizes.begin(), sizes.end());
    std::vector<unsigned char> region(size_t(most + 1) * ss);
    if (!ReadSectors(rootStart, most + 1, region.data(), 0))
        return 0;
    for (quint32 root : sizes) {
        bool held = true;
        for (quint32 i = 0; i < root && held; ++i)
            held = FatSlot::IsSlotSector(region.data() + size_t(i) * ss, ss);
        if (held && !FatSlot::IsSlotSector(region.data() + size_t(root) * ss, ss))
            return root;
    }
    return 0;
}

// The cluster size every file of the fixed root region agrees with: as many
// clusters in its chain as its size needs. 0 when none fits or none tells.
quint8 CDosPartition::ClusterSizeFromRootChains(quint64 rootStart, quint32 rootSectors)
{
    const quint32 ss = m_dwSectorSize;
    m_Fat = QByteArray(qsizetype(quint64(m_dwSectorsPerFat) * ss), '\0');
    std::vector<unsigned char> root(size_t(rootSectors) * ss, 0);
    const bool read = ReadSectors(quint64(m_dwReservedSectors), m_dwSectorsPerFat, m_Fat.data(), 0)
                      && ReadSectors(rootStart, rootSectors, root.data(), 0);
    std::array<bool, 8> fits;
    fits.fill(read);
    bool told = false;
    const quint32 endMarker = m_nFatType == 0 ? 0xFF8 : 0xFFF8;
    for (size_t at = 0; read && at + 32 <= root.size() && root[at] != 0; at += 32) {
        const unsigned char* slot = root.data() + at;
        const quint64 size = ReadLE32(slot + 28);
        quint32 cluster = ReadLE16(slot + 26);
        if (slot[0] == 0xE5 || (slot[11] & 0x18) || slot[11] == 0x0F || size == 0 || cluster < 2)
            continue;
        // A chain that loops is not followed past the table's size.
        const quint64 most = std::min<quint64>(size, quint64(m_Fat.size()));
        quint64 chain = 1;
        quint32 next = 0;
        while (chain <= most && FatNext(cluster, &next) && next >= 2 && next < endMarker) {
            cluster = next;
            ++chain;
        }
        told = true;
        for (int k = 0; k < 8; ++k) {
            const quint64 bytes = quint64(ss) << k;
            fits[size_t(k)] = fits[size_t(k)] && (size + bytes - 1) / bytes == chain;
        }
    }
    m_Fat.clear();
    for (int k = 0; told && k < 8; ++k)
        if (fits[size_t(k)])
            return quint8(1u << k);
    return 0;
}

bool CDosPartition::RecoverGeometryAndLoad()
{
    if (!RecoverGeometry())
        return false;
    LoadFats();
    return true;
}
