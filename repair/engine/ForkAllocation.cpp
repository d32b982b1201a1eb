#include "repair/engine/ForkAllocation.h"

#include "common/ByteOrder.h"

#include <QSet>
#include <QtEndian>

#include <algorithm>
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

} // namespace

struct ForkAllocation::Cursor {
    quint64 covered = 0;   // blocks the fork holds so far
    quint64 total = 0;     // blocks its record says it has
    bool cut = false;
};

ForkAllocation::ForkAllocation(quint32 blockSize, quint32 totalBlocks, const ExtentInfoList& special)
    : m_dwBlockSize(blockSize), m_dwTotalBlocks(totalBlocks), m_Held((quint64(totalBlocks) + 7) / 8, 0)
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

bool ForkAllocation::Free(quint64 start, quint64 count) const
{
    if (start + count > m_dwTotalBlocks)
        return false;
    for (quint64 b = start; b < start + count; ++b)
        if (m_Held[b / 8] & (0x80 >> (b % 8)))
            return false;
    return true;
}

void ForkAllocation::Hold(quint64 start, quint64 count)
{
    for (quint64 b = start; b < start + count && b < m_dwTotalBlocks; ++b)
        m_Held[b / 8] |= quint8(0x80 >> (b % 8));
}

// One extent of a fork: held when it lies in the volume on free blocks, shortened
// to the fork's block count; false when the fork ends here.
bool ForkAllocation::Take(uchar* descriptor, Cursor* c)
{
    const quint32 start = ReadBE32(descriptor);
    quint32 count = ReadBE32(descriptor + 4);
    if (count == 0 || c->cut)
        return false;
    if (c->covered >= c->total || !Free(start, count)) {
        c->cut = true;
        return false;
    }
    if (c->covered + count > c->total) {
        count = quint32(c->total - c->covered);
        qToBigEndian<quint32>(count, descriptor + 4);
        c->cut = true;
    }
    Hold(start, count);
    c->covered += count;
    return true;
}

void ForkAllocation::CutFork(quint32 fileId, quint8 forkType, uchar* fork)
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
        QByteArray bytes = found->second->bytes;
        uchar* descriptors = reinterpret_cast<uchar*>(bytes.data()) + kExtentKeyBytes;
        const quint64 before = c.covered;
        i = 0;
        while (i < kDescriptors && Take(descriptors + 8 * i, &c))
            ++i;
        c.cut = ClearFrom(descriptors, i) || c.cut;
        if (c.covered == before)
            break;
        m_Kept[found->second] = bytes;
        if (bytes != found->second->bytes)
            ++m_dwExtentRecordsCut;
    }
    const quint64 keptBytes = c.covered * m_dwBlockSize;
    if (c.covered < c.total || logical > keptBytes)
        c.cut = true;
    if (!c.cut)
        return;
    qToBigEndian<quint32>(quint32(c.covered), fork + 12);
    qToBigEndian<quint64>(std::min(logical, keptBytes), fork);
    ++m_dwForksCut;
}

// The fork's extents lie in the volume on blocks the old allocation file marks
// used, add up to its block count, and hold its logical size.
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
            if (start + count > m_dwTotalBlocks || !MarkedInOld(start, count))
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
        if (!inVolume(reinterpret_cast<const uchar*>(found->second->bytes.constData()) + kExtentKeyBytes, &used)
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

// One extent of the fork's own eight whose block count cannot be (past the
// volume's end, or more than the fork has) while the others are sound: it
// takes what the fork's total, or its first overflow record's start, leaves.
bool ForkAllocation::TakeCountFromTotal(quint32 fileId, quint8 forkType, uchar* fork) const
{
    quint64 target = ReadBE32(fork + 12);
    const auto next = m_ByKey.lower_bound({fileId, forkType, 0});
    if (next != m_ByKey.end() && std::get<0>(next->first) == fileId && std::get<1>(next->first) == forkType)
        target = std::get<2>(next->first);
    int bad = -1;
    quint64 others = 0;
    for (int i = 0; i < kDescriptors; ++i) {
        const quint64 start = ReadBE32(fork + kExtentsAt + 8 * i);
        const quint64 count = ReadBE32(fork + kExtentsAt + 8 * i + 4);
        if (count == 0)
            break;
        if (start + count <= m_dwTotalBlocks && count <= target) {
            others += count;
            continue;
        }
        if (bad >= 0)
            return false;
        bad = i;
    }
    if (bad < 0 || others >= target)
        return false;
    uchar* descriptor = fork + kExtentsAt + 8 * bad;
    const quint64 count = target - others;
    if (ReadBE32(descriptor) + count > m_dwTotalBlocks)
        return false;
    qToBigEndian<quint32>(quint32(count), descriptor + 4);
    return true;
}

void ForkAllocation::Run(CatalogRecordStore* store, const std::vector<_ExtentAttributeInfo>& extents,
                         const QByteArray& oldAllocation)
{
    m_Old = oldAllocation;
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
        if (it == m_ByKey.end() || (r.listed && !it->second->listed))
            m_ByKey[key] = &r;
    }
    struct ForkRef {
        _CatalogAttributeInfo* file;
        quint8 forkType;
        bool agrees;
    };
    std::vector<ForkRef> forks;
    QSet<quint32> fileIds;
    for (const auto& r : store->Records()) {
        if (r->dropped || r->recordType != 2 || r->forks.size() != 2 * kForkBytes)
            continue;
        fileIds.insert(r->id);
        for (const quint8 type : {quint8(0x00), quint8(0xFF)}) {
            uchar* fork = reinterpret_cast<uchar*>(r->forks.data()) + (type ? kForkBytes : 0);
            if (!Agrees(r->id, type, fork) && TakeCountFromTotal(r->id, type, fork) && Agrees(r->id, type, fork))
                ++m_dwCountsTaken;
            forks.push_back({r.get(), type, Agrees(r->id, type, fork)});
        }
    }
    // A fork that agrees with its record and the old allocation file comes
    // first; between two alike, the record of a node in use, then the newer
    // content, then the later ID (IDs are handed out rising): blocks given
    // to a later item are its own.
    std::sort(forks.begin(), forks.end(), [](const ForkRef& a, const ForkRef& b) {
        return std::make_tuple(!a.agrees, a.file->nodeUse != NodeUse::InUse, ~a.file->contentDate, ~a.file->id)
             < std::make_tuple(!b.agrees, b.file->nodeUse != NodeUse::InUse, ~b.file->contentDate, ~b.file->id);
    });
    for (const ForkRef& f : forks)
        CutFork(f.file->id, f.forkType,
                reinterpret_cast<uchar*>(f.file->forks.data()) + (f.forkType ? kForkBytes : 0));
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
