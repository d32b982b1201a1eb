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

void ForkAllocation::Run(CatalogRecordStore* store, const std::vector<_ExtentAttributeInfo>& extents)
{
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
    std::vector<_CatalogAttributeInfo*> files;
    QSet<quint32> fileIds;
    for (const auto& r : store->Records())
        if (!r->dropped && r->recordType == 2 && r->forks.size() == 2 * kForkBytes) {
            files.push_back(r.get());
            fileIds.insert(r->id);
        }
    std::sort(files.begin(), files.end(), [](const _CatalogAttributeInfo* a, const _CatalogAttributeInfo* b) {
        return std::make_tuple(a->nodeUse != NodeUse::InUse, ~a->contentDate, a->id)
             < std::make_tuple(b->nodeUse != NodeUse::InUse, ~b->contentDate, b->id);
    });
    for (_CatalogAttributeInfo* f : files) {
        uchar* forks = reinterpret_cast<uchar*>(f->forks.data());
        CutFork(f->id, 0x00, forks);
        CutFork(f->id, 0xFF, forks + kForkBytes);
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
