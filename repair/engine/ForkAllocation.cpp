#include "repair/engine/ForkAllocation.h"

#include "common/ByteOrder.h"

#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <set>
#include <tuple>

namespace {

constexpr quint32 kFirstUserId = 16;   // IDs below belong to the volume's own files
constexpr int kForkBytes = 80;         // HFSPlusForkData
constexpr int kExtentsAt = 16;         // of a fork: its eight descriptors
constexpr int kExtentKeyBytes = 12;    // of an overflow record: its key, then eight descriptors
constexpr int kDescriptors = 8;
constexpr quint32 kHeaderEnd = 1536;   // boot blocks and the volume header
constexpr quint32 kAlternateFromEnd = 1024;

// Zeroes the descriptors from `from` on; true when one of them held something.
bool ClearFrom(uchar* descriptors, int from)
{
    bool any = false;
    for (int i = from; i < kDescriptors; ++i) {
        any = any || ReadBE32(descriptors + 8 * i) != 0 || ReadBE32(descriptors + 8 * i + 4) != 0;
        std::fill(descriptors + 8 * i, descriptors + 8 * i + 8, 0);
    }
    return any;
}

bool Bit(const std::vector<quint8>& bits, quint64 b)
{
    return bits[b / 8] & (0x80 >> (b % 8));
}

void SetBit(std::vector<quint8>* bits, quint64 b)
{
    (*bits)[b / 8] |= quint8(0x80 >> (b % 8));
}

// Of descriptors that should add up to `target` blocks, the one whose count
// cannot be while the others are sound takes what the others leave: a count
// past the volume's end or above the target, a count of 0 with an extent after
// it, or, where the counts add up to more than the target, the one run that
// reaches over another's first block or onto blocks the old allocation file
// leaves free. False when none or several are bad, or the mended one would
// not fit in the volume.
bool MendOneCount(uchar* descriptors, quint64 target, quint64 totalBlocks,
                  const std::function<bool(quint64, quint64)>& markedInOld)
{
    int used = kDescriptors;
    while (used > 0 && ReadBE32(descriptors + 8 * (used - 1)) == 0 && ReadBE32(descriptors + 8 * (used - 1) + 4) == 0)
        --used;
    const auto start = [&](int i) { return quint64(ReadBE32(descriptors + 8 * i)); };
    const auto count = [&](int i) { return quint64(ReadBE32(descriptors + 8 * i + 4)); };
    int bad = -1;
    quint64 sum = 0;
    for (int i = 0; i < used; ++i) {
        sum += count(i);
        if (count(i) != 0 && start(i) + count(i) <= totalBlocks && count(i) <= target)
            continue;
        if (bad >= 0)
            return false;
        bad = i;
    }
    if (bad < 0 && sum > target) {
        for (int i = 0; i < used; ++i) {
            bool over = !markedInOld(start(i), count(i));
            for (int j = 0; j < used && !over; ++j)
                over = j != i && start(j) > start(i) && start(j) < start(i) + count(i);
            if (!over || count(i) <= sum - target)
                continue;
            if (bad >= 0)
                return false;
            bad = i;
        }
    }
    if (bad < 0 || start(bad) == 0)
        return false;
    const quint64 others = sum - count(bad);
    if (others >= target || start(bad) + (target - others) > totalBlocks)
        return false;
    qToBigEndian<quint32>(quint32(target - others), descriptors + 8 * bad + 4);
    return true;
}

// The bytes of a fork's logical size that its blocks [fileBlock, fileBlock + count) hold.
quint64 LogicalBytesIn(quint64 fileBlock, quint64 count, quint64 logical, quint32 blockSize)
{
    const quint64 from = fileBlock * blockSize;
    const quint64 to = std::min(logical, (fileBlock + count) * blockSize);
    return to > from ? to - from : 0;
}

} // namespace

struct ForkAllocation::Cursor {
    quint64 covered = 0;   // blocks the fork holds so far
    quint64 total = 0;     // blocks its record says it has
    bool cut = false;
};

struct ForkAllocation::ForkRef {
    _CatalogAttributeInfo* file;
    quint8 forkType;
    bool agrees;
    std::vector<BlockRun> runs;
    quint8 endDoubt = 0;        // EndDoubt: 0 its last block's data ends at its logical size
    bool shifted = false;       // its run slid off blocks it left allocated and unclaimed
    bool partial = false;       // a fork it shares blocks with reaches past it
    bool lengthLeft = false;    // a run of allocated, unclaimed blocks has its length
};

ForkAllocation::ForkAllocation(quint32 blockSize, quint32 totalBlocks, const ExtentInfoList& special)
    : m_dwBlockSize(blockSize), m_dwTotalBlocks(totalBlocks), m_Held((quint64(totalBlocks) + 7) / 8, 0),
      m_Special(special)
{
    if (blockSize == 0 || totalBlocks == 0)
        return;
    // The blocks of both volume headers are the volume's, whatever its allocation file says.
    Hold(0, (kHeaderEnd + blockSize - 1) / blockSize);
    const quint64 alternate = (quint64(totalBlocks) * blockSize - kAlternateFromEnd) / blockSize;
    Hold(alternate, totalBlocks - alternate);
    for (const ExtentInfo& e : special)
        if (quint64(e.startBlock) + e.blockCount <= totalBlocks)
            Hold(e.startBlock, e.blockCount);
}

bool ForkAllocation::Held(quint64 block) const
{
    return block >= m_dwTotalBlocks || Bit(m_Held, block);
}

void ForkAllocation::Hold(quint64 start, quint64 count)
{
    for (quint64 b = start; b < start + count && b < m_dwTotalBlocks; ++b)
        SetBit(&m_Held, b);
}

// One extent of a fork that goes on in overflow records: held when it lies in
// the volume, shortened to the fork's block count and to the blocks before
// the first one a kept fork holds; false when the fork ends here.
bool ForkAllocation::Take(uchar* descriptor, Cursor* c)
{
    const quint32 start = ReadBE32(descriptor);
    quint64 count = ReadBE32(descriptor + 4);
    if (count == 0 || c->cut)
        return false;
    if (c->covered >= c->total || quint64(start) + std::min(count, c->total - c->covered) > m_dwTotalBlocks) {
        c->cut = true;
        return false;
    }
    if (c->covered + count > c->total) {
        count = c->total - c->covered;
        c->cut = true;
    }
    quint64 free = 0;
    while (free < count && !Held(start + free))
        ++free;
    if (free < count)
        c->cut = true;
    if (free == 0)
        return false;
    qToBigEndian<quint32>(quint32(free), descriptor + 4);
    Hold(start, free);
    c->covered += free;
    return true;
}

void ForkAllocation::CutFork(quint32 fileId, quint8 forkType, uchar* fork)
{
    const quint64 logical = ReadBE64(fork);
    quint64 own = 0;
    int used = 0;
    while (used < kDescriptors && ReadBE32(fork + kExtentsAt + 8 * used + 4) != 0)
        own += ReadBE32(fork + kExtentsAt + 8 * used++ + 4);
    bool cut = false;
    if (used == kDescriptors && own < ReadBE32(fork + 12))
        CutWithOverflow(fileId, forkType, fork);
    else
        cut = CutOwnExtents(fork);
    if (cut || ReadBE64(fork) != logical)
        m_Cuts.append({fileId, forkType, logical, ReadBE64(fork)});
}

// A fork held in its own eight extents: every block a kept fork already holds
// (or past the fork's count, or from an extent past the volume's end on)
// leaves it, the rest stays in file order; true when anything changed.
bool ForkAllocation::CutOwnExtents(uchar* fork)
{
    struct Piece {
        quint64 start, count, fileBlock;
    };
    const quint64 total = ReadBE32(fork + 12);
    const quint64 logical = ReadBE64(fork);
    std::vector<Piece> kept;
    quint64 covered = 0;
    bool changed = false;
    for (int i = 0; i < kDescriptors; ++i) {
        const uchar* d = fork + kExtentsAt + 8 * i;
        const quint64 start = ReadBE32(d);
        quint64 count = ReadBE32(d + 4);
        if (count == 0)
            break;
        if (count > total - covered) {
            count = total - covered;
            changed = true;
        }
        if (count == 0 || start + count > m_dwTotalBlocks) {
            changed = true;
            break;
        }
        for (quint64 b = start; b < start + count;) {
            const bool free = !Held(b);
            quint64 length = 1;
            while (b + length < start + count && Held(b + length) != free)
                ++length;
            if (free && kept.size() < size_t(kDescriptors)) {
                kept.push_back({b, length, covered + (b - start)});
                Hold(b, length);
            } else {
                changed = true;
            }
            b += length;
        }
        covered += count;
    }
    quint64 blocks = 0;
    quint64 bytes = 0;
    for (const Piece& p : kept) {
        blocks += p.count;
        bytes += LogicalBytesIn(p.fileBlock, p.count, logical, m_dwBlockSize);
    }
    if (!changed && blocks == total && bytes == logical)
        return false;
    ClearFrom(fork + kExtentsAt, 0);
    for (size_t i = 0; i < kept.size(); ++i) {
        qToBigEndian<quint32>(quint32(kept[i].start), fork + kExtentsAt + 8 * i);
        qToBigEndian<quint32>(quint32(kept[i].count), fork + kExtentsAt + 8 * i + 4);
    }
    qToBigEndian<quint32>(quint32(blocks), fork + 12);
    qToBigEndian<quint64>(bytes, fork);
    return true;
}

// A fork that goes on in overflow records ends at the first block it cannot
// keep: the records after it are keyed by the file blocks before them.
void ForkAllocation::CutWithOverflow(quint32 fileId, quint8 forkType, uchar* fork)
{
    Cursor c;
    c.total = ReadBE32(fork + 12);
    const quint64 logical = ReadBE64(fork);
    int i = 0;
    while (i < kDescriptors && Take(fork + kExtentsAt + 8 * i, &c))
        ++i;
    c.cut = ClearFrom(fork + kExtentsAt, i) || c.cut;
    // The overflow records go on where the fork's own eight end; each record
    // adds blocks, so the walk ends.
    while (i == kDescriptors && !c.cut && c.covered < c.total) {
        const auto found = m_ByKey.find({fileId, forkType, quint32(c.covered)});
        if (found == m_ByKey.end() || c.covered > 0xFFFFFFFFu)
            break;
        QByteArray bytes = found->second.bytes;
        uchar* descriptors = reinterpret_cast<uchar*>(bytes.data()) + kExtentKeyBytes;
        const quint64 before = c.covered;
        i = 0;
        while (i < kDescriptors && Take(descriptors + 8 * i, &c))
            ++i;
        c.cut = ClearFrom(descriptors, i) || c.cut;
        if (c.covered == before)
            break;
        m_Kept[found->second.record] = bytes;
        if (bytes != found->second.bytes)
            ++m_dwExtentRecordsCut;
    }
    const quint64 keptBytes = c.covered * m_dwBlockSize;
    if (c.covered < c.total || logical > keptBytes)
        c.cut = true;
    if (!c.cut)
        return;
    qToBigEndian<quint32>(quint32(c.covered), fork + 12);
    qToBigEndian<quint64>(std::min(logical, keptBytes), fork);
}

// The fork's extents lie in the volume on blocks the old allocation file marks
// used (where its free marks hold), add up to its block count, and hold its logical size.
bool ForkAllocation::Agrees(quint32 fileId, quint8 forkType, const uchar* fork) const
{
    const quint64 total = ReadBE32(fork + 12);
    quint64 covered = 0;
    const auto inVolume = [&](const uchar* descriptors, int* used) {
        for (*used = 0; *used < kDescriptors; ++*used) {
            const quint64 start = ReadBE32(descriptors + 8 * *used);
            const quint64 count = ReadBE32(descriptors + 8 * *used + 4);
            if (count == 0)
                break;
            if (start + count > m_dwTotalBlocks || (m_bFreeMarksHold && !MarkedInOld(start, count)))
                return false;
            covered += count;
        }
        return true;
    };
    int used = 0;
    if (!inVolume(fork + kExtentsAt, &used))
        return false;
    while (used == kDescriptors && covered < total && covered <= 0xFFFFFFFFu) {
        const auto found = m_ByKey.find({fileId, forkType, quint32(covered)});
        if (found == m_ByKey.end())
            return false;
        const quint64 before = covered;
        if (!inVolume(reinterpret_cast<const uchar*>(found->second.bytes.constData()) + kExtentKeyBytes, &used)
            || covered == before)
            return false;
    }
    return covered == total && ReadBE64(fork) <= total * m_dwBlockSize;
}

bool ForkAllocation::MarkedInOld(quint64 start, quint64 count) const
{
    if (m_Old.isEmpty())
        return true;
    for (quint64 b = start; b < start + count; ++b)
        if (b / 8 >= quint64(m_Old.size()) || !(quint8(m_Old[int(b / 8)]) & (0x80 >> (b % 8))))
            return false;
    return true;
}

// The file block where the fork's next overflow record (from `from` on)
// starts; the fork's total when it has none.
quint64 ForkAllocation::NextKey(quint32 fileId, quint8 forkType, quint64 from, quint64 total) const
{
    if (from > 0xFFFFFFFFu)
        return total;
    const auto next = m_ByKey.lower_bound({fileId, forkType, quint32(from)});
    if (next != m_ByKey.end() && std::get<0>(next->first) == fileId && std::get<1>(next->first) == forkType)
        return std::get<2>(next->first);
    return total;
}

// An extent of the fork's own eight, or of one of its overflow records, whose
// block count cannot be while the others beside it are sound takes what the
// fork's total, or the next record's start, leaves it.
bool ForkAllocation::MendCounts(quint32 fileId, quint8 forkType, uchar* fork)
{
    const quint64 total = ReadBE32(fork + 12);
    const auto marked = [this](quint64 start, quint64 count) { return !m_bFreeMarksHold || MarkedInOld(start, count); };
    bool mended = MendOneCount(fork + kExtentsAt, NextKey(fileId, forkType, 0, total), m_dwTotalBlocks, marked);
    for (auto it = m_ByKey.lower_bound({fileId, forkType, 0});
         it != m_ByKey.end() && std::get<0>(it->first) == fileId && std::get<1>(it->first) == forkType; ++it) {
        const quint64 start = std::get<2>(it->first);
        const quint64 next = NextKey(fileId, forkType, start + 1, total);
        if (next > start
            && MendOneCount(reinterpret_cast<uchar*>(it->second.bytes.data()) + kExtentKeyBytes, next - start,
                            m_dwTotalBlocks, marked))
            mended = true;
    }
    return mended;
}

// The runs a fork claims in the volume: its extents and those of the overflow
// records that continue it, up to its block count or the first that leaves the volume.
std::vector<ForkAllocation::BlockRun> ForkAllocation::RunsOf(quint32 fileId, quint8 forkType, const uchar* fork) const
{
    std::vector<BlockRun> runs;
    const quint64 total = ReadBE32(fork + 12);
    quint64 covered = 0;
    const auto walk = [&](const uchar* descriptors) {
        for (int i = 0; i < kDescriptors; ++i) {
            const quint64 start = ReadBE32(descriptors + 8 * i);
            const quint64 count = std::min<quint64>(ReadBE32(descriptors + 8 * i + 4), total - covered);
            if (count == 0 || start + count > m_dwTotalBlocks)
                return false;
            runs.push_back({start, count});
            covered += count;
        }
        return true;
    };
    bool more = walk(fork + kExtentsAt);
    while (more && covered < total && covered <= 0xFFFFFFFFu) {
        const auto found = m_ByKey.find({fileId, forkType, quint32(covered)});
        if (found == m_ByKey.end())
            break;
        more = walk(reinterpret_cast<const uchar*>(found->second.bytes.constData()) + kExtentKeyBytes);
    }
    return runs;
}

// The signs that a fork sharing blocks with another is the one that moved:
// it slid off its own run (the blocks it shares at one end are matched, at the
// other end, by allocated blocks no fork claims), it lies inside or across
// another fork, or its length is that of a run left allocated with no fork on it.
void ForkAllocation::MarkMoved(std::vector<ForkRef>* forks) const
{
    if (m_dwTotalBlocks == 0)
        return;
    std::vector<quint8> claimed(m_Held.size(), 0), twice(m_Held.size(), 0);
    struct Owned {
        quint64 start, end;
        size_t fork;
    };
    std::vector<Owned> all;
    for (size_t i = 0; i < forks->size(); ++i)
        for (const BlockRun& r : (*forks)[i].runs) {
            all.push_back({r.first, r.first + r.second, i});
            for (quint64 b = r.first; b < r.first + r.second; ++b) {
                if (Bit(claimed, b))
                    SetBit(&twice, b);
                SetBit(&claimed, b);
            }
        }
    const auto contested = [&](quint64 b) { return Held(b) || Bit(twice, b); };
    const bool old = quint64(m_Old.size()) * 8 >= m_dwTotalBlocks;
    const auto orphan = [&](quint64 b) {
        return old && b < m_dwTotalBlocks && MarkedInOld(b, 1) && !Held(b) && !Bit(claimed, b);
    };
    std::set<quint64> orphanRuns;   // their lengths
    quint64 run = 0;
    for (quint64 byte = 0; old && byte < m_Held.size(); ++byte) {
        const quint8 bits = quint8(m_Old[int(byte)]) & ~m_Held[byte] & ~claimed[byte];
        for (quint64 b = byte * 8; b < byte * 8 + 8; ++b) {
            if (bits != 0 && orphan(b)) {
                ++run;
            } else if (run > 0) {
                orphanRuns.insert(run);
                run = 0;
            }
        }
    }
    if (run > 0)
        orphanRuns.insert(run);
    std::sort(all.begin(), all.end(), [](const Owned& a, const Owned& b) { return a.start < b.start; });
    std::vector<quint64> reach(all.size());   // the furthest end of the runs up to each
    for (size_t i = 0; i < all.size(); ++i)
        reach[i] = std::max(all[i].end, i ? reach[i - 1] : 0);
    const auto orphansAt = [&](quint64 start, quint64 count) {
        for (quint64 b = start; b < start + count; ++b)
            if (!orphan(b))
                return false;
        return true;
    };
    for (size_t i = 0; i < forks->size(); ++i) {
        ForkRef& f = (*forks)[i];
        bool doubtRead = false;   // one block read per contested fork
        // Slid off blocks it left behind, unless its data fits that place worse than this one.
        const auto slidFrom = [&](size_t run, qint64 by) { return EndDoubt(f, run, by) <= f.endDoubt; };
        for (size_t n = 0; n < f.runs.size(); ++n) {
            const BlockRun& r = f.runs[n];
            const quint64 s = r.first, e = r.first + r.second;
            quint64 head = 0, tail = 0;
            while (s + head < e && contested(s + head))
                ++head;
            while (tail < e - s && contested(e - 1 - tail))
                ++tail;
            bool any = head > 0;
            for (quint64 b = s + head; b < e && !any; ++b)
                any = contested(b);
            if (!any)
                continue;
            if (!doubtRead)
                f.endDoubt = EndDoubt(f);
            doubtRead = true;
            f.shifted = f.shifted || (head > 0 && orphansAt(e, head) && slidFrom(n, qint64(head)))
                        || (tail > 0 && s >= tail && orphansAt(s - tail, tail) && slidFrom(n, -qint64(tail)));
            f.lengthLeft = f.lengthLeft || orphanRuns.count(e - s) > 0;
            // The runs that start before this one ends, back to where none reaches into it.
            size_t k = size_t(std::lower_bound(all.begin(), all.end(), e,
                                               [](const Owned& o, quint64 at) { return o.start < at; })
                              - all.begin());
            while (k-- > 0 && reach[k] > s)
                if (all[k].fork != i && all[k].end > s && (all[k].start < s || all[k].end > e))
                    f.partial = true;
        }
    }
}

// How far the data of the fork's last block contradicts its logical size: 0
// when the byte before the end is not zero and every byte after it is, as a
// file's slack is (or there is nothing to read); 1 when all is zero there, as
// at the end of a file whose last bytes are zeros; 2 when data lies past the end.
// With `by`, as if run `run` lay that many blocks further on.
quint8 ForkAllocation::EndDoubt(const ForkRef& f, size_t run, qint64 by) const
{
    const quint64 logical = ReadBE64(reinterpret_cast<const uchar*>(f.file->forks.constData()) + (f.forkType ? kForkBytes : 0));
    if (!m_Read || logical == 0)
        return 0;
    quint64 fileBlock = (logical - 1) / m_dwBlockSize;
    for (size_t n = 0; n < f.runs.size(); ++n) {
        const BlockRun& r = f.runs[n];
        if (fileBlock >= r.second) {
            fileBlock -= r.second;
            continue;
        }
        const qint64 at = qint64(r.first + fileBlock) + (n == run ? by : 0);
        if (at < 0 || quint64(at) >= m_dwTotalBlocks)
            return 2;
        const QByteArray block = m_Read(quint32(at));
        if (quint64(block.size()) != m_dwBlockSize)
            return 0;
        const int end = int((logical - 1) % m_dwBlockSize);
        if (!std::all_of(block.begin() + end + 1, block.end(), [](char c) { return c == 0; }))
            return 2;
        return block.at(end) != 0 ? 0 : 1;
    }
    return 0;
}

void ForkAllocation::Run(CatalogRecordStore* store, const std::vector<_ExtentAttributeInfo>& extents,
                         const QByteArray& oldAllocation, const BlockReader& readBlock)
{
    m_Old = oldAllocation;
    // One that leaves the volume's own files' blocks free (as some makers'
    // do) says rightly what is used, but not what is free.
    m_bFreeMarksHold = true;
    for (const ExtentInfo& e : m_Special)
        if (quint64(e.startBlock) + e.blockCount <= m_dwTotalBlocks && !MarkedInOld(e.startBlock, e.blockCount))
            m_bFreeMarksHold = false;
    m_Read = readBlock;
    for (const _ExtentAttributeInfo& r : extents) {
        if (r.fileID < kFirstUserId) {
            // The volume's own files keep their records as they are.
            for (int i = 0; i < kDescriptors; ++i) {
                const uchar* d = reinterpret_cast<const uchar*>(r.bytes.constData()) + kExtentKeyBytes + 8 * i;
                if (quint64(ReadBE32(d)) + ReadBE32(d + 4) <= m_dwTotalBlocks)
                    Hold(ReadBE32(d), ReadBE32(d + 4));
            }
            continue;
        }
        const auto key = std::make_tuple(r.fileID, r.forkType, r.startBlock);
        const auto it = m_ByKey.find(key);
        if (it == m_ByKey.end() || (r.listed && !it->second.record->listed))
            m_ByKey[key] = {&r, r.bytes};
    }
    std::vector<ForkRef> forks;
    forks.reserve(2 * size_t(std::count_if(store->Records().begin(), store->Records().end(),
                                           [](const auto& r) { return r->recordType == 2; })));
    QSet<quint32> fileIds;
    for (const auto& r : store->Records()) {
        if (r->dropped || r->recordType != 2 || r->forks.size() != 2 * kForkBytes)
            continue;
        fileIds.insert(r->id);
        for (const quint8 type : {quint8(0x00), quint8(0xFF)}) {
            uchar* fork = reinterpret_cast<uchar*>(r->forks.data()) + (type ? kForkBytes : 0);
            if (!Agrees(r->id, type, fork) && MendCounts(r->id, type, fork) && Agrees(r->id, type, fork))
                ++m_dwCountsTaken;
            forks.push_back({r.get(), type, Agrees(r->id, type, fork), RunsOf(r->id, type, fork)});
        }
    }
    MarkMoved(&forks);
    // A record a node's offset table lists comes before one left in free
    // space; then a fork that agrees with its record, the old allocation file
    // and the data of its last block, and shows no sign of having moved;
    // between two alike, the record of a node in use, then the newer content,
    // then the later ID (IDs are handed out rising): blocks given to a later
    // item are its own. Each is ranked once, those signs packed in that
    // order, and keeps its place in the list behind one alike.
    std::vector<std::pair<quint64, quint64>> ranked;
    ranked.reserve(forks.size());
    for (size_t i = 0; i < forks.size(); ++i) {
        const ForkRef& f = forks[i];
        const quint64 signs = quint64(f.file->stale) << 13 | quint64(!f.agrees) << 12 | quint64(f.endDoubt) << 4
                            | quint64(f.shifted) << 3 | quint64(f.partial) << 2 | quint64(f.lengthLeft) << 1
                            | quint64(f.file->nodeUse != NodeUse::InUse);
        ranked.emplace_back(signs << 32 | quint32(~f.file->contentDate), quint64(quint32(~f.file->id)) << 32 | quint32(i));
    }
    std::sort(ranked.begin(), ranked.end());
    for (const auto& rank : ranked) {
        const ForkRef& f = forks[size_t(quint32(rank.second))];
        CutFork(f.file->id, f.forkType,
                reinterpret_cast<uchar*>(f.file->forks.data()) + (f.forkType ? kForkBytes : 0));
    }
    // Records of a kept file that continue none of its forks are stale.
    for (const _ExtentAttributeInfo& r : extents)
        if (r.fileID >= kFirstUserId && fileIds.contains(r.fileID) && !m_Kept.count(&r))
            ++m_dwExtentRecordsCut;
}

bool ForkAllocation::Keep(const _ExtentAttributeInfo& record, QByteArray* bytes) const
{
    const auto it = m_Kept.find(&record);
    if (it == m_Kept.end())
        return false;
    *bytes = it->second;
    return true;
}

QByteArray ForkAllocation::AllocationFile(const QByteArray& oldFile) const
{
    if (quint64(oldFile.size()) < m_Held.size())
        return QByteArray();
    QByteArray file = oldFile;
    for (size_t i = 0; i < m_Held.size(); ++i)
        file[int(i)] = char(quint8(file[int(i)]) | m_Held[i]);
    return file;
}

quint32 ForkAllocation::FreeBlocks(const QByteArray& file) const
{
    quint32 free = 0;
    for (quint64 b = 0; b < m_dwTotalBlocks && b / 8 < quint64(file.size()); ++b)
        free += ((quint8(file[int(b / 8)]) >> (7 - b % 8)) & 1) ? 0 : 1;
    return free;
}
