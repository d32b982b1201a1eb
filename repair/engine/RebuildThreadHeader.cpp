#include "repair/engine/RebuildThread.h"

#include "common/HfsTreeChecks.h"
#include "common/HfsVolumeSeen.h"
#include "repair/engine/RepairSectorIO.h"

#include <QByteArray>
#include <QtEndian>

#include <cstring>

namespace {

constexpr quint64 kHeaderOffset = 1024;   // of the volume header from the volume's start, of the alternate from its end
constexpr quint32 kHeaderBytes = 512;
constexpr quint32 kMinBlockSize = 512;
constexpr quint32 kMaxBlockSize = 65536;

bool IsPowerOfTwo(quint64 v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

quint64 CountSum(const HFSPlusForkData& fork)
{
    quint64 sum = 0;
    for (const HFSPlusExtentDescriptor& e : fork.extents)
        sum += e.blockCount;
    return sum;
}

// The eight descriptors cover the fork, or all are used and the overflow file
// holds the rest.
bool IsForkCovered(const HFSPlusForkData& fork)
{
    const quint64 sum = CountSum(fork);
    if (sum == fork.totalBlocks)
        return true;
    for (const HFSPlusExtentDescriptor& e : fork.extents)
        if (e.blockCount == 0)
            return false;
    return sum < fork.totalBlocks;
}

bool IsForkEmpty(const HFSPlusForkData& fork)
{
    static const HFSPlusForkData kEmpty{};
    return std::memcmp(&fork, &kEmpty, sizeof fork) == 0;
}

void NormaliseForkSizes(HFSPlusVolumeHeader* h)
{
    for (HFSPlusForkData* f : {&h->allocationFile, &h->extentsFile, &h->catalogFile, &h->attributesFile,
                               &h->startupFile})
        f->logicalSize = quint64(h->blockSize) * f->totalBlocks;
}

void AppendFork(const HFSPlusForkData& fork, ExtentInfoList* list)
{
    for (const HFSPlusExtentDescriptor& e : fork.extents) {
        if (e.startBlock == 0 || e.blockCount == 0)
            break;
        list->push_back({e.startBlock, e.blockCount});
    }
}

} // namespace

bool RebuildThread::ReadVolumeBytes(quint64 byte, void* out, quint32 bytes) const
{
    const quint64 first = byte / m_dwSectorSize;
    const quint32 skip = quint32(byte % m_dwSectorSize);
    const quint64 span = (quint64(skip) + bytes + m_dwSectorSize - 1) / m_dwSectorSize * m_dwSectorSize;
    QByteArray buf(int(span), '\0');
    if (ReadSectors(m_MySelectedDriveName, first, m_dwSectorSize, buf.data(), quint32(span)) < qint64(skip + bytes))
        return false;
    std::memcpy(out, buf.constData() + skip, bytes);
    return true;
}

bool RebuildThread::FillAllStructureTypes()
{
    // Nothing of an earlier pass's header may guide this one.
    vib = HFSPlusVolumeHeader();
    std::memset(m_VibRaw, 0, sizeof m_VibRaw);
    m_bHeaderCopyFailed = false;
    m_bJournalCopyMissing = true;
    m_dwCatalogFileNodeSize = 0;
    if (m_bFileSystem == 1)
        return FillMDB();

    const quint64 primary = VolumeStartByte() + kHeaderOffset;
    if (FillVIBAndVerify(primary)) {
        BuildExtentLists();
        return true;
    }
    if (VolumeEndByte() >= VolumeStartByte() + 2 * kHeaderOffset) {
        const quint64 alternate = VolumeEndByte() - kHeaderOffset;
        bool trusted = false;
        const AlternateSearch search = SearchAlternateHeader(
            alternate / m_dwSectorSize, alternate / m_dwSectorSize + 1,
            [&](quint64) {
                char signature[2] = {};
                if (!ReadVolumeBytes(alternate, signature, 2)
                    || !(std::memcmp(signature, "H+", 2) == 0 || std::memcmp(signature, "HX", 2) == 0))
                    return false;
                trusted = FillVIBAndVerify(alternate);
                return true;
            },
            [] { return bool(bStopFlag); });
        if (search == AlternateSearch::Stopped)
            return true;
        if (trusted) {
            BuildExtentLists();
            return true;
        }
    }
    if (m_bCoreStorage) {
        emit NotVerifyOk();
        return false;
    }
    if (!CheckifJournaledVolume())
        return true;
    emit ColorChangeG1();
    if (JournalSearchForVIB())
        BuildExtentLists();
    return true;
}

bool RebuildThread::FillMDB()
{
    HFSMasterDirectoryBlock mdb{};
    if (!ReadVolumeBytes(VolumeStartByte() + kHeaderOffset, &mdb, sizeof mdb)
        || std::memcmp(&mdb.drSigWord, "BD", 2) != 0)
        return false;
    ConvertMDB(&mdb);
    if (mdb.drAlBlkSiz < kMinBlockSize || mdb.drAlBlkSiz % kMinBlockSize != 0)
        return false;
    m_MDB = mdb;
    // Block 0 is a valid HFS extent start: only an all-zero descriptor ends a list.
    for (const HFSExtentDescriptor& e : m_MDB.drXTExtRec) {
        if (e.startBlock == 0 && e.blockCount == 0)
            break;
        First_ExtentFile_extent.push_back({e.startBlock, e.blockCount});
    }
    for (const HFSExtentDescriptor& e : m_MDB.drCTExtRec) {
        if (e.startBlock == 0 && e.blockCount == 0)
            break;
        First_Catalog_extent.push_back({e.startBlock, e.blockCount});
    }
    return true;
}

bool RebuildThread::FillVIBAndVerify(quint64 headerByte)
{
    uchar raw[kHeaderBytes] = {};
    return ReadVolumeBytes(headerByte, raw, sizeof raw) && TakeHeader(raw) && IsVibTrusted();
}

// A header is taken into vib when its signature, version and block size are
// sound. One that then fails the checks stays there, so that the journal step
// knows the block size.
bool RebuildThread::TakeHeader(const uchar* raw)
{
    HfsVolumeHeaderSeen asPrimary, asAlternate;
    if (!HfsVolumeHeaderSeen::Read(kHeaderOffset / kHeaderBytes, raw, kHeaderBytes, &asPrimary, &asAlternate))
        return false;
    HFSPlusVolumeHeader h;
    std::memcpy(&h, raw, sizeof h);
    ConvertVib(&h);
    if (h.blockSize < kMinBlockSize || h.blockSize > kMaxBlockSize || h.blockSize % m_dwSectorSize != 0)
        return false;
    NormaliseForkSizes(&h);
    vib = h;
    std::memcpy(m_VibRaw, raw, sizeof m_VibRaw);
    return true;
}

// Whether the header in vib fits this volume.
bool RebuildThread::IsVibTrusted()
{
    const HFSPlusVolumeHeader& h = vib;
    const quint64 volumeBytes = VolumeEndByte() - VolumeStartByte();
    if (h.totalBlocks != volumeBytes / h.blockSize)
        return false;
    if (h.allocationFile.logicalSize == 0 || !IsForkCovered(h.allocationFile))
        return false;
    if (h.extentsFile.logicalSize == 0 || !IsForkCovered(h.extentsFile))
        return false;
    if (h.catalogFile.logicalSize == 0)
        return false;
    if (!IsForkEmpty(h.attributesFile) && (h.attributesFile.logicalSize == 0 || !IsForkCovered(h.attributesFile)))
        return false;
    for (const HFSPlusForkData* f : {&h.allocationFile, &h.extentsFile, &h.catalogFile, &h.attributesFile,
                                     &h.startupFile})
        if (!IsForkInVolume(*f))
            return false;
    GetInfoFromCatalogFileHeaderNode();
    return h.startupFile.totalBlocks == h.startupFile.clumpSize / h.blockSize && IsForkCovered(h.startupFile);
}

bool RebuildThread::IsForkInVolume(const HFSPlusForkData& fork) const
{
    for (const HFSPlusExtentDescriptor& e : fork.extents)
        if (quint64(e.startBlock) + e.blockCount > vib.totalBlocks)
            return false;
    return true;
}

// The node size the catalog's header node gives when the header is sound, else
// the one its nodes' ends show; 0 when neither is a node size.
void RebuildThread::GetInfoFromCatalogFileHeaderNode()
{
    const quint64 blockSectors = vib.blockSize / m_dwSectorSize;
    const quint64 headerSector = m_llVolumeStartSector + quint64(vib.catalogFile.extents[0].startBlock) * blockSectors;
    BTreeInfo tree;
    quint16 nodeSize = 0;
    quint32 size = 0;
    if (ReadTreeHeader(m_MySelectedDriveName, m_dwSectorSize, headerSector, &tree, &nodeSize)
        && IsTreeHeaderValid(m_MySelectedDriveName, m_dwSectorSize, tree, nodeSize, headerSector,
                             vib.catalogFile.logicalSize)) {
        size = nodeSize;
    } else {
        std::vector<SectorRun> runs;
        for (const HFSPlusExtentDescriptor& e : vib.catalogFile.extents)
            if (e.blockCount != 0)
                runs.push_back({m_llVolumeStartSector + quint64(e.startBlock) * blockSectors, e.blockCount * blockSectors});
        size = FindCatalogNodeSize(m_MySelectedDriveName, m_dwSectorSize, runs, [] { return bool(bStopFlag); }, {});
    }
    m_dwCatalogFileNodeSize = size >= 512 && size <= kMaxBTreeNodeSize && IsPowerOfTwo(size) ? size : 0;
}

// The lists of the header the search settled on; that header is kept for the write-back.
void RebuildThread::BuildExtentLists()
{
    m_bHeaderCopyFailed = !CreateVIBBackup();
    AppendFork(vib.allocationFile, &First_Allocation_Extents);
    AppendFork(vib.extentsFile, &First_ExtentFile_extent);
    AppendFork(vib.catalogFile, &First_Catalog_extent);
    AppendFork(vib.attributesFile, &m_pFirstAttribute_extent);
}
