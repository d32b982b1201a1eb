/*
 * Opens an HFS or HFS+ volume: reads its header block, lists the extents of the extents and
 * catalog files, reads both B-tree headers and settles the catalog node size. The steps build on
 * each other, because block addresses need the block size, tree headers need the extent lists, and
 * further catalog extents are found through the extents tree. HFS+ can fall back on the header
 * copy near the volume's end. When a catalog header is not valid, the node size is searched for in
 * the catalog's own runs. RestoreVolumeState fills the same members from the header of a saved
 * scan instead of from the disk.
 */
#include "recovery/engine/fs/hfs/MacFileSys.h"

#include "common/ByteOrder.h"
#include "common/Drive.h"
#include "common/FileSystemCodes.h"
#include "common/HfsTreeChecks.h"
#include "common/SectorRead.h"
#include "recovery/engine/app/GlobalApp.h"

#include <QByteArray>

#include <cstring>

namespace {

constexpr int kHeaderOffset = 1024;          // byte of the volume header in a volume
constexpr quint32 kMaxBlockSize = 1u << 24;  // beyond any block size a volume uses

// A node size read from a header or a scan file; a larger value is no node size.
quint16 NodeSizeOrZero(quint16 size)
{
    return size <= kMaxBTreeNodeSize ? size : 0;
}

// The second signature is optional; a null b compares with a alone.
bool HasSignature(const unsigned char* p, const char* a, const char* b)
{
    return std::memcmp(p, a, 2) == 0 || (b && std::memcmp(p, b, 2) == 0);
}

// Where a header signature may lie in one sector: at its start, or inside a
// sector larger than the header's distance from the volume's start or end.
const unsigned char* FindSignature(const QByteArray& sector, const char* a, const char* b)
{
    const auto* p = reinterpret_cast<const unsigned char*>(sector.constData());
    const int size = sector.size();
    // With 512-byte sectors only offset 0 passes the range check below, since 1024 and -512 fall
    // outside. With 4096-byte sectors the places tried are 0, 1024 and 3072.
    const int offsets[] = {0, kHeaderOffset, size - kHeaderOffset};
    for (int off : offsets) {
        if (off >= 0 && off + 512 <= size && HasSignature(p + off, a, b))
            return p + off;
    }
    return nullptr;
}

// Reads of the plain on-disk extent records into a list, host order.
template <typename Extent>
void AppendExtents(ExtentList* list, const Extent* extents, int count, bool stopAtEitherZero)
{
    // The records must already be in host order. HFS+ passes true, so either zero ends the list;
    // HFS passes false, so an extent such as start 0 with 12 blocks is kept.
    for (int i = 0; i < count; ++i) {
        const quint32 start = extents[i].startBlock;
        const quint32 blocks = extents[i].blockCount;
        if (stopAtEitherZero ? (start == 0 || blocks == 0) : (start == 0 && blocks == 0))
            break;
        list->Append(start, blocks);
    }
}

} // namespace

// Takes the sector as an absolute number on the source. Until a signature is found m_VolumeHeader
// is left alone, so a failed read keeps the header read before.
bool MacFileSys::ReadVolumeHeader(quint64 sector)
{
    QByteArray buf(int(m_dwSectorSize), '\0');
    if (ReadDiskForUnicode(m_strDevicePath, qint64(sector), buf.data(), m_dwSectorSize, 0, m_dwSectorSize) <= 0)
        return false;
    const unsigned char* header = FindSignature(buf, "H+", "HX");
    if (!header)
        return false;
    std::memset(&m_VolumeHeader, 0, sizeof m_VolumeHeader);
    std::memcpy(&m_VolumeHeader, header, sizeof m_VolumeHeader);
    // The header is big-endian on disk. The swap has to come before the sizes below are worked out
    // from its fields.
    if (!App().bBigEndianHost)
        ConvertVib(&m_VolumeHeader);
    // A special file's size is taken as what it has allocated, never the
    // logical size on disk.
    const quint64 blockSize = m_VolumeHeader.blockSize;
    // The cast keeps the product in 64 bits; two 32-bit factors would wrap for a file of 4 GiB or
    // more.
    m_VolumeHeader.allocationFile.logicalSize = quint64(m_VolumeHeader.allocationFile.totalBlocks) * blockSize;
    m_VolumeHeader.extentsFile.logicalSize = quint64(m_VolumeHeader.extentsFile.totalBlocks) * blockSize;
    m_VolumeHeader.catalogFile.logicalSize = quint64(m_VolumeHeader.catalogFile.totalBlocks) * blockSize;
    m_VolumeHeader.attributesFile.logicalSize = quint64(m_VolumeHeader.attributesFile.totalBlocks) * blockSize;
    m_VolumeHeader.startupFile.logicalSize = quint64(m_VolumeHeader.startupFile.totalBlocks) * blockSize;
    return true;
}

// The HFS counterpart of ReadVolumeHeader, with the same rule that m_Mdb changes only once the
// signature matched. The file sizes in it stay as the disk gives them.
bool MacFileSys::ReadMasterDirectoryBlock(quint64 sector)
{
    QByteArray buf(int(m_dwSectorSize), '\0');
    if (ReadDiskForUnicode(m_strDevicePath, qint64(sector), buf.data(), m_dwSectorSize, 0, m_dwSectorSize) <= 0)
        return false;
    const unsigned char* mdb = FindSignature(buf, "BD", nullptr);
    if (!mdb)
        return false;
    std::memset(&m_Mdb, 0, sizeof m_Mdb);
    std::memcpy(&m_Mdb, mdb, sizeof m_Mdb);
    if (!App().bBigEndianHost)
        ConvertMDB(&m_Mdb);
    return true;
}

quint64 MacFileSys::BlockToSector(quint64 block) const
{
    // This branch needs m_dwSectorsPerBlock, so OpenHfsPlusVolume sets it before the first call.
    if (!m_bHfsVolume)
        return m_llVolumeStart + m_llBlockOffset + block * m_dwSectorsPerBlock;
    // HFS counts its first allocation block in 512-byte units, whatever the
    // sector size of the source.
    const quint64 bytes = quint64(m_Mdb.drAlBlSt) * 512 + block * quint64(m_Mdb.drAlBlkSiz);
    // The division comes last so that no part is rounded by itself. With drAlBlSt 16 and 4096-byte
    // blocks, block 3 lies at 8192 + 12288 = 20480 bytes, which is sector 40 at 512 bytes a sector
    // and sector 10 at 2048.
    return m_llHfsBaseSector + bytes / m_dwSectorSize;
}

bool MacFileSys::OpenVolume()
{
    if (m_bHfsVolume)
        return OpenHfsVolume();
    const bool open = OpenHfsPlusVolume();
    if (open)
        NoteIfLargerThanSource(m_strDevicePath, BlockToSector(0) * m_dwSectorSize,
                               quint64(m_VolumeHeader.totalBlocks) * m_VolumeHeader.blockSize);
    return open;
}

// Whether the header node of the kept header's extents and catalog files can
// be read where the header puts them.
bool MacFileSys::HeaderForksReadable() const
{
    const quint32 blockSize = m_VolumeHeader.blockSize;
    // Tested before the division: a block smaller than a sector would give 0 sectors per block,
    // and each block would then map to the same sector.
    if (blockSize < m_dwSectorSize || blockSize % m_dwSectorSize != 0 || blockSize > kMaxBlockSize)
        return false;
    const quint64 blockSectors = blockSize / m_dwSectorSize;
    for (const HFSPlusForkData* fork : {&m_VolumeHeader.extentsFile, &m_VolumeHeader.catalogFile}) {
        const HFSPlusExtentDescriptor& first = fork->extents[0];
        // The tree goes into locals, so trying out a header leaves the member trees as they are.
        // The sector is worked out here because m_dwSectorsPerBlock is not yet set from this
        // header.
        BTreeInfo tree;
        quint16 nodeSize = 0;
        const quint64 sector = m_llVolumeStart + m_llBlockOffset + quint64(first.startBlock) * blockSectors;
        if (first.startBlock == 0 || first.blockCount == 0
            || !::ReadTreeHeader(m_strDevicePath, m_dwSectorSize, sector, &tree, &nodeSize))
            return false;
    }
    return true;
}

bool MacFileSys::OpenHfsPlusVolume()
{
    // With 512-byte sectors the header is in sector 2 of the volume. With 4096-byte sectors the
    // division gives 0, and FindSignature finds it at byte 1024 of that sector.
    const bool primary = ReadVolumeHeader(m_llVolumeStart + kHeaderOffset / m_dwSectorSize);
    // A primary header whose catalog or extents file cannot be read gives way
    // to the copy at the volume's end, when that copy's can.
    if (!primary || !HeaderForksReadable()) {
        // The search reads through ReadVolumeHeader and so overwrites the member; this copy lets
        // the primary header come back. The range reaches 8 sectors to either side of the volume's
        // end, with the lower bound held at 0 for a tiny volume.
        const HFSPlusVolumeHeader kept = m_VolumeHeader;
        const quint64 end = m_llVolumeStart + m_llVolumeSectors;
        const AlternateSearch search = SearchAlternateHeader(
            end >= 8 ? end - 8 : 0, end + 8, [this](quint64 s) { return ReadVolumeHeader(s); },
            [this] { return Request().Stopped(); });
        // A stopped search returns true with no header read, so a true result alone does not tell
        // the caller that the volume is open.
        if (!primary && search != AlternateSearch::Found)
            return search == AlternateSearch::Stopped;
        if (primary && (search != AlternateSearch::Found || !HeaderForksReadable()))
            m_VolumeHeader = kept;
    }
    const quint32 blockSize = m_VolumeHeader.blockSize;
    // Checked again because the header in force may be a primary one that failed
    // HeaderForksReadable and found no better copy.
    if (blockSize < m_dwSectorSize || blockSize % m_dwSectorSize != 0 || blockSize > kMaxBlockSize)
        return false;
    m_dwSectorsPerBlock = blockSize / m_dwSectorSize;
    // A header that points the catalog outside the volume says nothing of
    // where anything lies: the volume is searched as one without headers.
    if (CatalogPastVolumeEnd()) {
        emit ScanNotice(tr("The volume headers place the catalog past the end of the volume"));
        m_dwSectorsPerBlock = 0;
        std::memset(&m_VolumeHeader, 0, sizeof m_VolumeHeader);
        return false;
    }

    AppendExtents(&m_pExtentsFileExtents, m_VolumeHeader.extentsFile.extents, 8, true);
    // The sum covers the header's own extents only and is taken before any are appended, as the
    // comparison below asks whether these account for the whole file.
    const quint64 extentsSum = m_pExtentsFileExtents.SumCounts();
    ReadExtentsTreeHeader();
    m_dwExtentsFileExtentCount = m_pExtentsFileExtents.Count();

    quint32 offset = 0;
    const quint32 rootExtent = ExtentIndexOfNode(m_ExtentsTree.dwRootNode, &offset);
    // The root node has to lie in the extents known so far, since further ones can only be found
    // by searching down from that root.
    if (m_pExtentsFileExtents.IsEmpty() || rootExtent >= m_dwExtentsFileExtentCount)
        return false;
    if (rootExtent > 0 && Request().Stopped())
        return true;
    bool inExtent = false;
    m_llExtentsRootSector = NodeSector(m_ExtentsTree.dwRootNode, &inExtent);

    AppendExtents(&m_pCatalogRuns, m_VolumeHeader.catalogFile.extents, 8, true);
    const quint64 catalogSum = m_pCatalogRuns.SumCounts();
    ReadCatalogTreeHeader();

    // The logical size was set to the allocated size, so this asks whether the file has more
    // blocks than the header lists. With 100 blocks in total and 60 in the listed extents, the
    // other 40 are looked up. File ids 3 and 4 are those of the extents and catalog files.
    if (IsExtentsTreeHeaderValid()
        && m_VolumeHeader.extentsFile.logicalSize / m_dwSectorSize > m_dwSectorsPerBlock * extentsSum) {
        ExtentList more;
        SearchExtentsTree(3, 0, 0, &more);
        m_pExtentsFileExtents.AppendList(more);
    }
    const bool catalogHeaderValid = IsCatalogTreeHeaderValid();
    if (catalogHeaderValid
        && m_VolumeHeader.catalogFile.logicalSize / m_dwSectorSize > m_dwSectorsPerBlock * catalogSum) {
        ExtentList more;
        SearchExtentsTree(4, 0, 0, &more);
        m_pCatalogRuns.AppendList(more);
    }
    if (!catalogHeaderValid)
        m_wCatalogNodeSize = FindCatalogNodeSize();
    // A deep scan goes on even without a usable catalog node size; a quick one needs it.
    if (Request().deep)
        return true;
    return IsCatalogNodeSizeValid();
}

bool MacFileSys::CatalogPastVolumeEnd() const
{
    const quint32 first = m_VolumeHeader.catalogFile.extents[0].startBlock;
    // Without a known volume length only the header's own block count is tested. The second test
    // goes through BlockToSector and so needs m_dwSectorsPerBlock.
    return first >= m_VolumeHeader.totalBlocks
           || (m_llVolumeSectors && BlockToSector(first) >= m_llVolumeStart + m_llVolumeSectors);
}

bool MacFileSys::OpenHfsVolume()
{
    if (!ReadMasterDirectoryBlock(m_llHfsBaseSector + kHeaderOffset / m_dwSectorSize))
        return false;
    const quint32 blockSize = m_Mdb.drAlBlkSiz;
    // HFS block sizes are multiples of 512 bytes, so the test uses 512 and not the sector size of
    // the source.
    if (blockSize < 512 || blockSize % 512 != 0 || blockSize > kMaxBlockSize)
        return false;
    m_dwSectorsPerBlock = blockSize / m_dwSectorSize;

    // Block 0 is a valid HFS extent start: only an all-zero extent ends the list.
    AppendExtents(&m_pExtentsFileExtents, m_Mdb.drXTExtRec, 3, false);
    AppendExtents(&m_pCatalogRuns, m_Mdb.drCTExtRec, 3, false);
    const quint64 extentsSum = m_pExtentsFileExtents.SumCounts();
    const quint64 catalogSum = m_pCatalogRuns.SumCounts();
    m_dwExtentsFileExtentCount = m_pExtentsFileExtents.Count();
    ReadExtentsTreeHeader();
    ReadCatalogTreeHeader();

    const quint64 blockSectors = blockSize / m_dwSectorSize;
    // The sizes here are the byte counts of the master directory block. A file of 1 MiB is 2048
    // sectors of 512 bytes; if its three listed extents hold 200 blocks of 8 sectors, that is
    // 1600, and the rest is collected from the extents tree.
    if (IsExtentsTreeHeaderValid() && m_Mdb.drXTFlSize / m_dwSectorSize > blockSectors * extentsSum) {
        ExtentList more = CollectOverflowExtents(3, 0);
        m_pExtentsFileExtents.AppendList(more);
        m_dwExtentsFileExtentCount = m_pExtentsFileExtents.Count();
    }
    const bool catalogHeaderValid = IsCatalogTreeHeaderValid();
    if (catalogHeaderValid && m_Mdb.drCTFlSize / m_dwSectorSize > blockSectors * catalogSum) {
        ExtentList more = CollectOverflowExtents(4, 0);
        m_pCatalogRuns.AppendList(more);
    }
    // This replaces a node size read from a header that did not pass the check.
    if (!catalogHeaderValid)
        m_wCatalogNodeSize = FindCatalogNodeSize();
    return IsCatalogNodeSizeValid();
}

bool MacFileSys::ReadTreeHeader(const ExtentList& extents, quint64* headerSector, BTreeInfo* tree,
                                quint16* nodeSize)
{
    // A B-tree file begins with its header node, so the first block of the first extent is where
    // to read. With no extents nothing is written to the outputs.
    if (extents.IsEmpty())
        return false;
    *headerSector = BlockToSector(extents.pHead->start);
    return ::ReadTreeHeader(m_strDevicePath, m_dwSectorSize, *headerSector, tree, nodeSize);
}

// The result is not passed on; IsExtentsTreeHeaderValid judges the members afterwards, and must
// therefore be called after this.
void MacFileSys::ReadExtentsTreeHeader()
{
    ReadTreeHeader(m_pExtentsFileExtents, &m_llExtentsHeaderSector, &m_ExtentsTree, &m_wExtentsNodeSize);
}

void MacFileSys::ReadCatalogTreeHeader()
{
    ReadTreeHeader(m_pCatalogRuns, &m_llCatalogHeaderSector, &m_CatalogTree, &m_wCatalogNodeSize);
}

// For HFS+ this is the allocated size that ReadVolumeHeader put in place, for HFS the size stored
// on disk.
quint64 MacFileSys::HfsFileBytes(bool catalog) const
{
    if (m_bHfsVolume)
        return catalog ? m_Mdb.drCTFlSize : m_Mdb.drXTFlSize;
    return catalog ? m_VolumeHeader.catalogFile.logicalSize : m_VolumeHeader.extentsFile.logicalSize;
}

bool MacFileSys::IsExtentsTreeHeaderValid()
{
    return IsTreeHeaderValid(m_strDevicePath, m_dwSectorSize, m_ExtentsTree, m_wExtentsNodeSize,
                             m_llExtentsHeaderSector, HfsFileBytes(false));
}

bool MacFileSys::IsCatalogTreeHeaderValid()
{
    return IsTreeHeaderValid(m_strDevicePath, m_dwSectorSize, m_CatalogTree, m_wCatalogNodeSize,
                             m_llCatalogHeaderSector, HfsFileBytes(true));
}

bool MacFileSys::IsCatalogNodeSizeValid() const
{
    // A node has to fill whole sectors: 512 is accepted with 512-byte sectors but not with
    // 2048-byte ones. The 0 that stands for no size fails the first test.
    return m_wCatalogNodeSize >= 512 && m_wCatalogNodeSize % m_dwSectorSize == 0;
}

// The runs are always the catalog's allocation-block extents here: the volume has
// just been opened from its header.
quint16 MacFileSys::FindCatalogNodeSize()
{
    GlobalApp& app = App();
    m_wCatalogNodeSize = 0;
    emit ProcessInfo(tr("Getting catalog file node size..."));

    const quint64 volumeEnd = m_llVolumeStart + m_llVolumeSectors;
    const quint64 blockSectors = m_bHfsVolume ? m_Mdb.drAlBlkSiz / m_dwSectorSize : m_dwSectorsPerBlock;
    auto runSectors = [&](const ExtentListNode* run, quint64* first) {
        *first = BlockToSector(run->start);
        quint64 length = quint64(run->count) * blockSectors;
        // With the volume ending at sector 10000, a run of 500 sectors from 9900 is cut to 100,
        // and one that starts at 10050 gets length 0. A volume of unknown length is not cut.
        if (m_llVolumeSectors && *first + length > volumeEnd)   // a damaged count stays inside the volume
            length = *first < volumeEnd ? volumeEnd - *first : 0;
        return length;
    };
    quint64 total = 0;
    for (const ExtentListNode* run = m_pCatalogRuns.pHead; run && run->start != 0; run = run->pNext) {
        quint64 first = 0;
        total += runSectors(run, &first);
    }
    emit SetMaxProgress(static_cast<unsigned long>(total));

    std::vector<SectorRun> runs;
    for (const ExtentListNode* run = m_pCatalogRuns.pHead; run; run = run->pNext) {
        if (run->start == 0)
            continue;
        SectorRun r;
        r.length = runSectors(run, &r.first);
        runs.push_back(r);
    }
    m_wCatalogNodeSize = ::FindCatalogNodeSize(
        m_strDevicePath, m_dwSectorSize, runs, [this] { return Request().Stopped(); },
        [this, &app] {
            // The counter is stepped as unsigned, where running over is defined, then stored back
            // as signed. The bar moves on every 128th step only.
            const quint32 tick = quint32(app.dwTreeValueC) + 1;
            app.dwTreeValueC = qint32(tick);
            if (tick % 128 == 0)
                emit SetProgress(tick);
        });
    return m_wCatalogNodeSize;
}

void MacFileSys::RestoreVolumeState(const unsigned char* h, quint32 headerBytes)
{
    constexpr quint32 kHeaderBytes = 2246;
    constexpr quint32 kNameField = 256;
    // The block at 2084 is the last one read, which leaves 162 bytes for it within the 2246. A
    // shorter header changes nothing at all.
    if (!h || headerBytes < kHeaderBytes)
        return;
    auto u8 = [h](int off) { return h[off]; };
    // The fields are copied out bytewise because offsets such as 142 and 198 are not aligned for
    // their types. They are taken in host byte order.
    auto u16 = [h](int off) { quint16 v; std::memcpy(&v, h + off, 2); return v; };
    auto u32 = [h](int off) { quint32 v; std::memcpy(&v, h + off, 4); return v; };
    auto u64 = [h](int off) { quint64 v; std::memcpy(&v, h + off, 8); return v; };
    auto tree = [&](int off, BTreeInfo* t) {
        t->dwRootNode = u32(off);
        t->dwFirstLeaf = u32(off + 4);
        t->dwLastLeaf = u32(off + 8);
        t->dwBackLink = u32(off + 12);
        t->dwTotalNodes = u32(off + 16);
    };
    GlobalApp& app = App();
    m_llVolumeStart = u64(142);
    m_llVolumeSectors = u64(158);
    m_bImageSource = u8(91) != 0;
    // With no current drive the sector size keeps its former value.
    if (app.m_pCurrentDrive)
        m_dwSectorSize = SourceSectorSize(*app.m_pCurrentDrive);
    m_dwSectorsPerBlock = u16(198);
    tree(200, &m_ExtentsTree);
    m_llExtentsHeaderSector = u32(220);
    tree(224, &m_CatalogTree);
    m_llCatalogHeaderSector = u32(244);
    m_wExtentsNodeSize = NodeSizeOrZero(u16(248));
    m_ExtentsTree.wMaxKeyLength = u16(250);
    m_ExtentsTree.wRecordCount = u16(252);
    m_wCatalogNodeSize = NodeSizeOrZero(u16(254));
    m_CatalogTree.wMaxKeyLength = u16(256);
    m_CatalogTree.wRecordCount = u16(258);
    m_llExtentsRootSector = u64(110);
    m_dwExtentsFileExtentCount = u32(80);
    m_dwNtfsRecordCount = u32(20);
    m_wNtfsClusterSectors = u16(192);
    m_byFatClusterSectors = u8(87);
    m_byFatDateMode = u8(88);
    // A value other than 1 or 2 leaves both flags false.
    app.bQuickScan = u8(97) == 1;
    app.bDeepScan = u8(97) == 2;
    // Both headers are taken over as stored, without the byte swap that the reads from disk apply.
    std::memcpy(&m_VolumeHeader, h + 1572, sizeof m_VolumeHeader);
    std::memcpy(&m_Mdb, h + 2084, sizeof m_Mdb);

    // An image keeps the length of its path in the saved header, at 280. For a device the length
    // comes from the current drive's record and is 0 when there is none.
    if (m_bImageSource) {
        m_strDevicePath = GetUtf16Field(h + 1316, kNameField, u32(280));
    } else {
        const quint32 bytes = app.m_pCurrentDrive ? app.m_pCurrentDrive->dwDevicePathBytes : 0;
        m_strDevicePath = GetUtf16Field(h + 1060, kNameField, bytes);
    }
    app.strSourcePath = m_strDevicePath;
    app.strDevicePath = m_strDevicePath;
    // The loaded scan is read on under a request of its kind (deep or quick).
    TakeRequest(app.ScanRequestFor(m_llVolumeStart, m_llVolumeStart + m_llVolumeSectors, m_strDevicePath,
                                   m_bImageSource != 0));
    // The file stores 0 for HFS and HFS+ alike; the stored drive record knows which.
    m_bHfsVolume = Request().fileSystem == kDriveHfs ? 1 : 0;
    // This and the HFS flag come from the request, so TakeRequest has to run first. BlockToSector
    // depends on both.
    m_llHfsBaseSector = Request().hfsStart;
}
