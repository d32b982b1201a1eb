// HFS, HFS Plus and HFSX volumes found by their master directory block or
// volume header, confirmed by their catalog's header node. Primary and
// alternate copies go into the handled list so that a volume is told once.
#include "recovery/engine/lostvolume/QSearchVolumeThread.h"

#include "common/ByteOrder.h"
#include "common/FileSystemCodes.h"
#include "common/DriveList.h"

#include <QMutexLocker>

#include <algorithm>
#include <cstring>

namespace {
// Counted in 512-byte sectors, 102,400 make 50 MiB. A volume of exactly this size is refused too.
constexpr quint64 kSmallestHfsVolume = 102400;
constexpr quint64 kOverhang = 100000;
constexpr quint64 kNearStarts = 99999;
constexpr quint32 kReadAheadBlock = 2048;
constexpr quint64 kReadAheadSpan = 20000;
constexpr size_t kMdbBytes = sizeof(HFSMasterDirectoryBlock);

// Converts a copy to host byte order, so that the caller's sector keeps its disk bytes, which the
// searches for alternate copies compare.
HFSMasterDirectoryBlock HostMdb(const unsigned char* sector)
{
    HFSMasterDirectoryBlock m;
    std::memcpy(&m, sector, sizeof m);
    ConvertMDB(&m);
    return m;
}

HFSPlusVolumeHeader HostHeader(const unsigned char* sector)
{
    HFSPlusVolumeHeader h;
    std::memcpy(&h, sector, sizeof h);
    ConvertVib(&h);
    return h;
}

bool IsHeaderSignature(const unsigned char* b)
{
    return b[0] == 'H' && (b[1] == '+' || b[1] == 'X');
}

// The volume name of a master directory block: at most 27 Latin-1 characters.
QString MdbName(const HFSMasterDirectoryBlock& m)
{
    const int length = std::min<int>(m.drVN[0], 27);
    return QString::fromLatin1(reinterpret_cast<const char*>(m.drVN + 1), length);
}
} // namespace

// The signature is not tested here; ProbeVolumeHeader looks for "BD" before it calls.
// MarkAlternateMdb relies on the refusal of a zero drAlBlSt and of allocation blocks under 512
// bytes.
bool QSearchVolumeThread::IsValidMdb(const unsigned char* sector, quint64 range)
{
    const HFSMasterDirectoryBlock m = HostMdb(sector);
    if (!m.drXTClpSiz || !m.drCTClpSiz || !m.drClpSiz || !m.drAlBlkSiz || !m.drCTFlSize || !m.drXTFlSize ||
        !m.drAlBlSt || !m.drNmAlBlks || !m.drVBMSt)
        return false;
    const quint64 n = quint64(m.drAlBlkSiz / 512) * m.drNmAlBlks;
    if (n == 0 || n >= range)
        return false;
    for (size_t i = 163; i < 512; ++i)
        if (sector[i] != 0)
            return false;
    return true;
}

bool QSearchVolumeThread::IsPlausibleVolumeHeader(const unsigned char* sector)
{
    const HFSPlusVolumeHeader h = HostHeader(sector);
    const HFSPlusForkData& cat = h.catalogFile;
    const HFSPlusForkData& ext = h.extentsFile;
    if (!h.blockSize || !h.totalBlocks || !h.fileCount || !cat.clumpSize || !h.dataClumpSize || !ext.clumpSize ||
        !h.rsrcClumpSize || !cat.totalBlocks || !ext.totalBlocks || !cat.extents[0].startBlock ||
        !cat.extents[0].blockCount || !ext.extents[0].startBlock || !ext.extents[0].blockCount ||
        h.blockSize < 512)
        return false;
    if (h.totalBlocks < cat.extents[0].blockCount || h.totalBlocks < ext.extents[0].blockCount)
        return false;
    const quint64 sectors = quint64(h.blockSize / 512) * h.totalBlocks;
    if (cat.logicalSize / 512 > sectors || ext.logicalSize / 512 > sectors)
        return false;
    // Both B-tree files must fill whole allocation blocks: 2,048 blocks of 4,096 bytes need a
    // logical size of exactly 8,388,608.
    return quint64(cat.totalBlocks) * h.blockSize == cat.logicalSize &&
           quint64(ext.totalBlocks) * h.blockSize == ext.logicalSize;
}

// Compares the signature, the block size and block count (bytes 40 to 47), and the forks from the
// extents file onward (bytes 192 to 511). Dates, file counts and free space are left out, as they
// may differ between two copies.
bool QSearchVolumeThread::IsSameVolumeHeader(const unsigned char* a, const unsigned char* b)
{
    return std::memcmp(a, b, 2) == 0 && std::memcmp(a + 40, b + 40, 8) == 0 && std::memcmp(a + 192, b + 192, 320) == 0;
}

void QSearchVolumeThread::ProbeMdb(const unsigned char* b, quint64 s)
{
    if (Stopped() || !IsValidMdb(b, m_dwSectorsToSearch) || IsHandled(s))
        return;
    // Done before the wrapper test, so that the alternate copy of a wrapper's block is marked
    // handled too.
    MarkAlternateMdb(s, b);
    if (b[124] == 'H' && b[125] == '+') {
        ProbeHfsWrapper(b, s);
        return;
    }
    const HFSMasterDirectoryBlock m = HostMdb(b);
    // The master directory block is sector 2 of its volume, and drAlBlSt counts from the volume's
    // first sector. With s = 66 and drAlBlSt = 16 the volume begins at 64, kept in hfsStart, and
    // its allocation blocks at 80, kept in start.
    const qint64 start = qint64(s) + m.drAlBlSt - 2;
    const quint64 size = quint64(m.drAlBlkSiz / 512) * m.drNmAlBlks;
    // The test s < 2 has to come before s - 2 is formed for the catalog check.
    if (start <= 0 || size <= kSmallestHfsVolume || IsNearDuplicate(quint64(start), size) || Stopped() || s < 2 ||
        !CheckHfsCatalog(s - 2, false, size) || HideBySize(size, kDriveHfs, quint64(start)))
        return;
    FoundVolume f;
    f.name = MdbName(m);
    f.tag = "HFS";
    f.fileSystem = kDriveHfs;
    f.start = quint64(start);
    f.size = size;
    f.hfsStart = quint32(s - 2);
    RecordVolume(f, s, true);
}

// Makes no checks of its own: range, duplicates, catalog and hiding are settled by the caller.
// foundAt need not be start + 2.
void QSearchVolumeThread::RecordHfsPlus(quint64 start, quint64 size, const QString& name, bool hfsx, quint64 foundAt)
{
    FoundVolume f;
    f.name = name;
    f.tag = hfsx ? "HFSX" : "HFS+";
    f.fileSystem = kDriveHfsPlus;
    f.start = start;
    f.size = size;
    RecordVolume(f, foundAt, true);
}

bool QSearchVolumeThread::IsHfsStartListed(quint64 start) const
{
    QMutexLocker lock(&DriveListLock());
    for (const Drive* d = pDriveListStart; d; d = d->pNext)
        if (d->dwParentId == m_dwParentId && d->dwFoundBySearch == 1 && d->llStartSector == start)
            return true;
    return false;
}

void QSearchVolumeThread::ProbeHfsWrapper(const unsigned char* b, quint64 s)
{
    if (Stopped())
        return;
    const HFSMasterDirectoryBlock m = HostMdb(b);
    const quint64 k = m.drAlBlkSiz / 512;
    // The wrapper's name, cut to 16 characters, names the embedded volume.
    const QString name = MdbName(m).left(16);
    // s already lies two sectors into the wrapper, so h lies two sectors into the embedded volume,
    // where its header belongs. With s = 66, drAlBlSt = 16, k = 8 and startBlock = 10, h is 162
    // and the embedded volume begins at 160.
    const quint64 h = s + m.drAlBlSt + k * m.drEmbedExtent.startBlock;
    unsigned char sector[512];
    if (ReadSector(h, sector) && sector[0] == 'H' && sector[1] == '+') {
        const quint64 size = k * HostHeader(sector).totalBlocks;
        if (h >= 2 && !IsHfsStartListed(h - 2) && CheckHfsCatalog(h - 2, true, size) &&
            !HideBySize(size, kDriveHfsPlus, h - 2))
            RecordHfsPlus(h - 2, size, name, false, s);
        // Marked even when the volume was refused or already listed, so that ProbeVolumeHeader
        // passes over this sector.
        m_Handled.insert(h);
        MarkAlternateVolumeHeader(h, sector);
        return;
    }
    // The embedded header is not where the wrapper says: look near the wrapper's end.
    const quint64 e = s + k * m.drNmAlBlks + m.drAlBlSt;
    for (quint64 t = e >= k ? e - k : 0; t < e + k; ++t) {
        if (Stopped())
            return;
        // The equal creation date ties a header found here to this wrapper and not to a
        // neighbouring volume.
        if (!ReadSector(t, sector) || !IsHeaderSignature(sector) || HostHeader(sector).createDate != m.drCrDate)
            continue;
        const quint64 size = k * HostHeader(sector).totalBlocks;
        // The start still comes from the wrapper's extent, not from t; CheckHfsCatalog can take
        // the header from near the volume's end.
        if (h >= 2 && !IsHfsStartListed(h - 2) && CheckHfsCatalog(h - 2, true, size) &&
            !HideBySize(size, kDriveHfsPlus, h - 2))
            RecordHfsPlus(h - 2, size, name, sector[1] == 'X', s);
        m_Handled.insert(t);
        return;
    }
}

void QSearchVolumeThread::ProbeVolumeHeader(const unsigned char* b, quint64 s)
{
    if (Stopped() || IsHandled(s) || !IsPlausibleVolumeHeader(b))
        return;
    const HFSPlusVolumeHeader header = HostHeader(b);
    const bool hfsx = b[1] == 'X';
    const quint64 k = header.blockSize / 512;
    const quint64 range = m_dwSectorsToSearch;
    // A volume may run past the searched range by less than 100,000 sectors.
    const auto outOfRange = [&](qint64 start, quint64 size) {
        // With range 1,000,000 and start 900,000, a size of 199,999 passes and 200,000 does not. A
        // start past the range makes the subtraction wrap to a huge number, which the last test
        // has to catch.
        return start <= 0 || size <= kSmallestHfsVolume || size < kOverhang ||
               range - quint64(start) <= size - kOverhang || quint64(start) > range;
    };
    // A copy found near the computed end shows that s is the primary header, so the wrapper search
    // is skipped.
    if (!MarkAlternateVolumeHeader(s, b)) {
        if (Stopped())
            return;
        // The header may be the alternate one of a volume inside an HFS wrapper,
        // whose alternate master directory block follows it.
        std::vector<unsigned char> block(size_t(kReadAheadBlock) * 512);
        for (quint64 at = s; at < s + kReadAheadSpan; at += kReadAheadBlock) {
            std::fill(block.begin(), block.end(), 0);
            if (!ReadSectors(at, kReadAheadBlock, block.data()))
                continue;
            for (quint32 i = 0; i < kReadAheadBlock; ++i) {
                const unsigned char* t = block.data() + size_t(i) * 512;
                if (t[0] != 'B' || t[1] != 'D' || !IsValidMdb(t, range) || HostMdb(t).drCrDate != header.createDate)
                    continue;
                m_Handled.insert(at + i);
                const HFSMasterDirectoryBlock m = HostMdb(t);
                const quint64 x = quint64(m.drAlBlkSiz / 512) * m.drEmbedExtent.blockCount;
                // An alternate header lies two sectors before its volume's end, so the start is s
                // + 2 less the embedded length, rounded down to whole blocks. With s = 300,062, x
                // = 200,005 and k = 8 it is 300,064 - 200,000 = 100,064. The value is signed so
                // that outOfRange can refuse a negative one.
                const qint64 start = qint64(s) + 2 - qint64(k ? x - x % k : x);
                const quint64 size = k * header.totalBlocks;
                if (!outOfRange(start, size) && !IsNearDuplicate(quint64(start), size) &&
                    CheckHfsCatalog(quint64(start), true, size) && !HideBySize(size, kDriveHfsPlus, quint64(start)))
                    RecordHfsPlus(quint64(start), size, QString(), hfsx, s);
                return;
            }
        }
    }
    // Reached when a copy was found, or when neither copy nor wrapper was; either way s is taken
    // for the primary header. A header at sector 2 gives start 0, which outOfRange refuses.
    m_Handled.insert(s);
    if (s < 2)
        return;
    const quint64 start = s - 2;
    const quint64 size = k * header.totalBlocks;
    if (outOfRange(qint64(start), size) || IsNearDuplicate(start, size) || Stopped() ||
        !CheckHfsCatalog(start, true, size) || HideBySize(size, kDriveHfsPlus, start))
        return;
    RecordHfsPlus(start, size, QString(), hfsx, s);
}

// Since IsValidMdb refused a zero drAlBlSt, the window begins past s and the block cannot match
// itself. A copy must agree in all 512 bytes.
void QSearchVolumeThread::MarkAlternateMdb(quint64 s, const unsigned char* b)
{
    const HFSMasterDirectoryBlock m = HostMdb(b);
    const quint64 k = m.drAlBlkSiz / 512;
    const quint64 e = s + quint64(m.drNmAlBlks) * k + m.drAlBlSt;
    unsigned char sector[512];
    for (quint64 t = e >= k ? e - k : 0; t < e + k && t <= m_dwSectorsToSearch && !Stopped(); ++t) {
        if (ReadSector(t, sector) && std::memcmp(sector, b, 512) == 0) {
            m_Handled.insert(t);
            return;
        }
    }
}

bool QSearchVolumeThread::MarkAlternateVolumeHeader(quint64 s, const unsigned char* b)
{
    const HFSPlusVolumeHeader h = HostHeader(b);
    const quint64 k = h.blockSize / 512;
    const quint64 e = s + k * h.totalBlocks;
    unsigned char sector[512];
    for (quint64 t = e >= k ? e - k : 0; t < e + k && t <= m_dwSectorsToSearch && !Stopped(); ++t) {
        // With totalBlocks = 1 the window begins at s itself, where the header would match its own
        // bytes.
        if (t == s || !ReadSector(t, sector))
            continue;
        if (IsHeaderSignature(sector) && IsSameVolumeHeader(sector, b)) {
            m_Handled.insert(t);
            return true;
        }
    }
    return false;
}

bool QSearchVolumeThread::ReadMdbAt(quint64 sector)
{
    unsigned char b[512];
    if (!ReadSector(sector, b) || b[0] != 'B' || b[1] != 'D')
        return false;
    m_Mdb = HostMdb(b);
    return true;
}

bool QSearchVolumeThread::ReadVolumeHeaderAt(quint64 sector)
{
    unsigned char b[512];
    if (!ReadSector(sector, b) || !IsHeaderSignature(b))
        return false;
    m_VolumeHeader = HostHeader(b);
    HFSPlusForkData* forks[] = {&m_VolumeHeader.allocationFile, &m_VolumeHeader.extentsFile,
                                &m_VolumeHeader.catalogFile, &m_VolumeHeader.attributesFile,
                                &m_VolumeHeader.startupFile};
    // The stated sizes are replaced by whole blocks, so CheckHfsCatalog measures the catalog by
    // its block count.
    for (HFSPlusForkData* f : forks)
        f->logicalSize = quint64(f->totalBlocks) * m_VolumeHeader.blockSize;
    return true;
}

// Both headers are cleared first, so that nothing of the previous candidate remains; only the one
// chosen by hfsPlus is then filled. start is the volume's own first sector, even for HFS.
bool QSearchVolumeThread::CheckHfsCatalog(quint64 start, bool hfsPlus, quint64 size)
{
    m_VolumeHeader = HFSPlusVolumeHeader{};
    m_Mdb = HFSMasterDirectoryBlock{};
    quint64 c = 0;
    quint64 catalogBytes = 0;
    if (!hfsPlus) {
        if (!ReadMdbAt(start + 2))
            return false;
        c = start + m_Mdb.drAlBlSt + quint64(m_Mdb.drAlBlkSiz / 512) * m_Mdb.drCTExtRec[0].startBlock;
        catalogBytes = m_Mdb.drCTFlSize;
    } else {
        bool read = ReadVolumeHeaderAt(start + 2);
        // Without a primary header, the 16 sectors around the volume's end are tried. For start
        // 160 and size 200,000 these are 200,152 to 200,167; the alternate header normally lies at
        // 200,158.
        for (quint64 t = start + size >= 8 ? start + size - 8 : 0; !read && t <= start + size + 7; ++t) {
            if (Stopped())
                return false;
            read = ReadVolumeHeaderAt(t);
        }
        if (!read)
            return false;
        c = start + quint64(m_VolumeHeader.blockSize / 512) * m_VolumeHeader.catalogFile.extents[0].startBlock;
        catalogBytes = m_VolumeHeader.catalogFile.logicalSize;
    }
    // A node that cannot be read, or only in part, is no catalog.
    unsigned char node[512] = {};
    if (!ReadSector(c, node))
        return false;
    const quint64 d = catalogBytes / 512;
    const quint32 backLink = ReadBE32(node + 4);
    const quint16 records = ReadBE16(node + 10);
    const quint32 root = ReadBE32(node + 16);
    const quint32 firstLeaf = ReadBE32(node + 24);
    const quint32 lastLeaf = ReadBE32(node + 28);
    const quint16 nodeSize = ReadBE16(node + 32);
    const quint32 totalNodes = ReadBE32(node + 36);
    // d counts sectors, and a node fills at least one, so d bounds the node numbers. Node 0 is the
    // header node, never root or leaf.
    const auto inTree = [d](quint32 n) { return n >= 1 && n + 1 <= d; };
    // nodeSize is bounded before it is used as a divisor, so a zero cannot get that far. A catalog
    // of 8,388,608 bytes with 8,192-byte nodes must state 1,024 nodes.
    if (backLink != 0 || records != 3 || !inTree(root) || !inTree(firstLeaf) || !inTree(lastLeaf) || nodeSize < 512 ||
        nodeSize > 32768 || nodeSize % 512 != 0 || totalNodes > d || catalogBytes / nodeSize != totalNodes)
        return false;
    unsigned char last[512];
    if (!ReadSector(c + nodeSize / 512 - 1, last))
        return false;
    // A node's last two bytes give the offset of its first record, which follows the 14-byte node
    // descriptor. An 8,192-byte node ends in sector c + 15.
    return ReadBE16(last + 510) == 14;
}

// An equal start is a duplicate whatever the size. Otherwise it takes two listed volumes of the
// same size that begin at most 99,999 sectors before: with two at 1,000,000 and 1,050,000, a start
// of 1,060,000 is refused; with one of them it passes.
bool QSearchVolumeThread::IsNearDuplicate(quint64 start, quint64 size) const
{
    QMutexLocker lock(&DriveListLock());
    int near = 0;
    for (const Drive* d = pDriveListStart; d; d = d->pNext) {
        if (d->dwFoundBySearch != 1 || d->dwParentId != m_dwParentId)
            continue;
        if (d->llStartSector == start)
            return true;
        if (d->llSectorCount == size && d->llStartSector <= start && d->llStartSector + kNearStarts >= start)
            ++near;
    }
    return near >= 2;
}
