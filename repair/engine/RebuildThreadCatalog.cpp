#include "repair/engine/RebuildThread.h"

#include "common/ByteOrder.h"
#include "common/HfsOverflowExtents.h"
#include "common/HfsTreeChecks.h"
#include "platform/RawDevice.h"
#include "repair/engine/BTreeLeafWriter.h"
#include "repair/engine/CatalogCleanUp.h"
#include "repair/engine/CatalogRawScan.h"
#include "repair/engine/ExtentsRebuild.h"
#include "repair/engine/ForkAllocation.h"
#include "repair/engine/PassWorkFiles.h"
#include "repair/engine/RepairSectorIO.h"
#include "repair/engine/TreeSource.h"

#include <QFile>
#include <QSaveFile>
#include <QUuid>
#include <QtEndian>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

constexpr quint32 kPlantedFolderId = 0x7FFFFFFF;
constexpr quint32 kRootFolderId = 2;
constexpr int kPlantedBytes = 182;       // the folder record, then its thread
constexpr int kPlantedFolderBytes = 130;
constexpr quint32 kBatchBytes = 1 << 20; // one read per batch of nodes
constexpr quint32 kMinBatchNodes = 8;
constexpr quint32 kTreeHeaderBytes = 34;   // node descriptor and the header record up to nodeSize
constexpr quint32 kNodeSizeAt = 32;
constexpr quint32 kCatalogFileId = 4;
constexpr quint8 kDataFork = 0;
constexpr int kContentDateAt = 16;   // of a folder or file record's body
constexpr int kForksAt = 88;         // of a file record's body: the data, then the resource fork
constexpr int kForksBytes = 160;
constexpr quint8 kLeafKind = 0xFF;
constexpr quint8 kIndexKind = 0;
constexpr quint32 kFolderBodyBytes = 88;
constexpr quint32 kFileBodyBytes = 248;
constexpr quint64 kHeaderOffset = 1024;   // of the volume header from the volume's start, of the alternate from its end
constexpr int kFileCountAt = 32;          // of a volume header
constexpr int kFolderCountAt = 36;
constexpr quint32 kHeaderCountsEnd = 40;

void WriteBE16(uchar* at, quint16 value)
{
    qToBigEndian(value, at);
}

void WriteBE32(uchar* at, quint32 value)
{
    qToBigEndian(value, at);
}

void PutName(uchar* at, const QString& name)
{
    for (int i = 0; i < name.size(); ++i)
        WriteBE16(at + 2 * i, name.at(i).unicode());
}

// The lost-items folder's record and thread, as they would lie in a leaf.
QByteArray PlantedRecords(const QString& name)
{
    QByteArray bytes(kPlantedBytes, '\0');
    auto* b = reinterpret_cast<uchar*>(bytes.data());
    const quint16 units = quint16(name.size());
    WriteBE16(b + 0, quint16(6 + 2 * units));
    WriteBE32(b + 2, kRootFolderId);
    WriteBE16(b + 6, units);
    PutName(b + 8, name);
    WriteBE16(b + 42, 1);
    WriteBE32(b + 50, kPlantedFolderId);
    WriteBE16(b + 130, 6);
    WriteBE32(b + 132, kPlantedFolderId);
    WriteBE16(b + 138, 3);
    WriteBE32(b + 142, kRootFolderId);
    WriteBE16(b + 146, units);
    PutName(b + 148, name);
    return bytes;
}

quint64 BlocksOf(const ExtentInfoList& extents)
{
    quint64 blocks = 0;
    for (const ExtentInfo& e : extents)
        blocks += e.blockCount;
    return blocks;
}

} // namespace

QString RebuildThread::GetOrphanFolderName()
{
    QString text = QUuid::createUuid().toString();
    text.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    const QStringList parts = text.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    if (parts.size() > 1 && parts.first().size() == 8)
        return QStringLiteral("LostData-") + parts.first();
    return QStringLiteral("LostData-ffffffff");
}

// Plants the lost-items folder in the record store; nothing goes to the volume.
void RebuildThread::OrphanFolder()
{
    if (First_Catalog_extent.empty() || m_bFileSystem == 1 || m_dwCatalogFileNodeSize == 0) {
        bNotRepairable = true;
        emit NotRepaired(true);
        return;
    }
    const QString name = GetOrphanFolderName();
    const QByteArray planted = PlantedRecords(name);
    _CatalogAttributeInfo folder;
    folder.parentId = kRootFolderId;
    folder.id = kPlantedFolderId;
    folder.recordType = 1;
    folder.name = name;
    folder.bytes = planted.left(kPlantedFolderBytes);
    folder.recordLength = quint32(folder.bytes.size());
    _CatalogAttributeInfo thread = folder;
    thread.recordType = 3;
    thread.bytes = planted.mid(kPlantedFolderBytes);
    thread.recordLength = quint32(thread.bytes.size());
    m_CatalogRecords.Append(folder);
    m_CatalogRecords.Append(thread);
}

quint64 RebuildThread::CatalogForkBytes() const
{
    return BlocksOf(m_CatalogForkExtents) * vib.blockSize;
}

// Reads `bytes` of a file from `forkByte` across its extents; returns how
// many were read from the start without a gap.
quint64 RebuildThread::ReadForkBytes(int fd, const ExtentInfoList& extents, quint64 forkByte, uchar* out,
                                     quint64 bytes) const
{
    quint64 done = 0;
    quint64 extentFirst = 0;
    for (const ExtentInfo& e : extents) {
        const quint64 extentBytes = quint64(e.blockCount) * vib.blockSize;
        const quint64 at = forkByte + done;
        if (done < bytes && at >= extentFirst && at < extentFirst + extentBytes) {
            const quint64 n = std::min(bytes - done, extentFirst + extentBytes - at);
            const quint64 device = VolumeStartByte() + quint64(e.startBlock) * vib.blockSize + (at - extentFirst);
            if (!ReadDeviceBytes(fd, device, out + done, quint32(n)))
                return done;
            done += n;
        }
        extentFirst += extentBytes;
    }
    return done;
}

// Nodes may be smaller than the device's sectors: a range that does not start
// and end on sector bounds is read whole sectors around it.
bool RebuildThread::ReadDeviceBytes(int fd, quint64 byte, uchar* out, quint32 bytes) const
{
    const quint32 skip = quint32(byte % m_dwSectorSize);
    if (skip == 0 && bytes % m_dwSectorSize == 0)
        return ReadSectors(fd, byte / m_dwSectorSize, m_dwSectorSize, out, bytes) == qint64(bytes);
    const quint64 span = (quint64(skip) + bytes + m_dwSectorSize - 1) / m_dwSectorSize * m_dwSectorSize;
    QByteArray whole(int(span), '\0');
    if (ReadSectors(fd, byte / m_dwSectorSize, m_dwSectorSize, whole.data(), quint32(span)) < qint64(skip) + bytes)
        return false;
    std::memcpy(out, whole.constData() + skip, bytes);
    return true;
}

quint64 RebuildThread::CatalogDeviceByte(quint64 forkByte) const
{
    quint64 extentFirst = 0;
    for (const ExtentInfo& e : m_CatalogForkExtents) {
        const quint64 extentBytes = quint64(e.blockCount) * vib.blockSize;
        if (forkByte < extentFirst + extentBytes)
            return VolumeStartByte() + quint64(e.startBlock) * vib.blockSize + (forkByte - extentFirst);
        extentFirst += extentBytes;
    }
    return 0;
}

bool RebuildThread::ReadCatalogNode(quint32 nodeNumber, QByteArray* node) const
{
    const quint32 size = m_dwCatalogFileNodeSize;
    if (size == 0 || (quint64(nodeNumber) + 1) * size > CatalogForkBytes())
        return false;
    node->resize(int(size));
    const int fd = m_CatalogFd >= 0 ? m_CatalogFd : OpenRawDevice(m_MySelectedDriveName);
    if (fd < 0)
        return false;
    const bool whole = ReadForkBytes(fd, m_CatalogForkExtents, quint64(nodeNumber) * size, reinterpret_cast<uchar*>(node->data()), size) == size;
    if (fd != m_CatalogFd)
        ::close(fd);
    return whole;
}

void RebuildThread::CatalogScan()
{
    m_DamagedCatalog.SetBinaryNames(std::memcmp(&vib.signature, "HX", 2) == 0);
    ScanCatalogNodes();
    if (bStopFlag)
        return;
    CatalogCleanUp cleanUp(&m_CatalogRecords, std::memcmp(&vib.signature, "HX", 2) == 0, &m_Counts);
    cleanUp.SetReadings(m_DamagedCatalog.Readings());
    cleanUp.Run(vib.nextCatalogID, vib.fileCount, vib.folderCount);
}

// The catalog's extents: the header's eight and, when they do not cover the
// file, those the extents overflow file lists for it.
void RebuildThread::TakeCatalogForkExtents(int fd)
{
    m_CatalogForkExtents = First_Catalog_extent;
    const quint64 listed = BlocksOf(First_Catalog_extent);
    if (listed >= vib.catalogFile.totalBlocks || First_ExtentFile_extent.empty())
        return;
    uchar header[kTreeHeaderBytes] = {};
    if (ReadForkBytes(fd, First_ExtentFile_extent, 0, header, sizeof header) != sizeof header)
        return;
    const quint32 nodeSize = ReadBE16(header + kNodeSizeAt);
    if (nodeSize < 512 || nodeSize > kMaxBTreeNodeSize || (nodeSize & (nodeSize - 1)) != 0)
        return;
    const quint64 nodes = BlocksOf(First_ExtentFile_extent) * vib.blockSize / nodeSize;
    const std::vector<HfsExtent> more = CollectOverflowExtents(
        kCatalogFileId, kDataFork, listed, nodeSize, quint32(std::min<quint64>(nodes, UINT32_MAX)),
        [&](quint32 node, uchar* out) {
            return ReadForkBytes(fd, First_ExtentFile_extent, quint64(node) * nodeSize, out, nodeSize) == nodeSize;
        },
        [] { return bool(bStopFlag); });
    for (const HfsExtent& e : more) {
        if (quint64(e.startBlock) + e.blockCount > vib.totalBlocks)
            break;
        m_CatalogForkExtents.push_back({e.startBlock, e.blockCount});
    }
}

void RebuildThread::ScanCatalogNodes()
{
    const quint32 nodeSize = m_dwCatalogFileNodeSize;
    if (nodeSize == 0)
        return;
    const int fd = OpenRawDevice(m_MySelectedDriveName);
    TakeCatalogForkExtents(fd);
    const quint64 nodes = CatalogForkBytes() / nodeSize;
    m_CatalogNodeMap = CatalogNodeMap::Read(
        [&](quint32 n, QByteArray* node) {
            node->resize(int(nodeSize));
            return fd >= 0 && (quint64(n) + 1) * nodeSize <= CatalogForkBytes()
                && ReadForkBytes(fd, m_CatalogForkExtents, quint64(n) * nodeSize,
                                 reinterpret_cast<uchar*>(node->data()), nodeSize) == nodeSize;
        },
        nodeSize, nodes);
    const quint32 batchNodes = std::max(kMinBatchNodes, kBatchBytes / nodeSize);
    QByteArray batch(int(batchNodes * nodeSize), '\0');
    auto* buffer = reinterpret_cast<uchar*>(batch.data());
    emit SetValue();
    for (quint64 b = 0; b < nodes && !bStopFlag; b += batchNodes) {
        emit ColorChangeG2();
        emit ColorChangeY();
        if (bStopFlag)
            break;
        const quint64 k = std::min<quint64>(batchNodes, nodes - b);
        const quint64 read = fd < 0 ? 0 : ReadForkBytes(fd, m_CatalogForkExtents, b * nodeSize, buffer, k * nodeSize);
        for (quint64 i = 0; i < k && !bStopFlag; ++i) {
            // Past a failed read, node by node: one bad sector costs one node.
            uchar* node = buffer + i * nodeSize;
            if (i >= read / nodeSize
                && (fd < 0 || ReadForkBytes(fd, m_CatalogForkExtents, (b + i) * nodeSize, node, nodeSize) != nodeSize))
                continue;
            SearchNode(node, quint32(b + i));
        }
        emit ScanCatalogFile();
        emit SetValue0(100.0 * double(b + k) / double(nodes));
    }
    if (fd >= 0)
        ::close(fd);
}

void RebuildThread::SearchNode(const uchar* node, quint32 nodeNumber)
{
    const quint32 nodeSize = m_dwCatalogFileNodeSize;
    const quint64 nodeByte = CatalogDeviceByte(quint64(nodeNumber) * nodeSize);
    const NodeUse use = m_CatalogNodeMap.Use(nodeNumber);
    if (nodeNumber == 0)
        m_DamagedCatalog.AddHeaderNode(node, nodeSize);
    else if (use != NodeUse::Free && node[8] == kIndexKind)
        m_DamagedCatalog.AddIndexNode(node, nodeSize);
    // What a reader finds: the records of the leaves in use, as the scan bounds them.
    const bool read = use != NodeUse::Free && node[8] == kLeafKind && node[9] == 1;
    const auto take = [&](quint16 type, quint32 id, quint32 offset, quint32 end, const uchar* body) {
        _CatalogAttributeInfo info;
        info.nodeUse = use;
        if (type == 1 || type == 2)
            info.contentDate = ReadBE32(body + kContentDateAt);
        if (type == 2)
            info.forks = QByteArray(reinterpret_cast<const char*>(body + kForksAt), kForksBytes);
        info.nodeSector = nodeByte / m_dwSectorSize;
        info.nodeNumber = nodeNumber;
        info.offsetInNode = offset;
        info.recordLength = end - offset;
        info.id = id;
        info.recordType = type;
        return info;
    };
    SearchCatalogNode(
        node, nodeSize,
        [&](const CatalogRecord& r, quint32 offset, bool stale) {
            if (read && !stale)
                m_DamagedCatalog.AddRecord(r, nodeNumber);
            _CatalogAttributeInfo info = take(r.type, r.id, offset, r.end, node + offset + 2 + r.keyLength);
            info.stale = stale;
            info.parentId = r.type >= 3 ? r.threadParentId : r.parentId;
            info.name = r.name;
            m_CatalogRecords.Append(std::move(info));
        },
        [&](const GarbledKeyRecord& g) {
            _CatalogAttributeInfo info
                = take(g.type, g.id, g.offset, g.end, node + g.end - (g.type == 1 ? kFolderBodyBytes : kFileBodyBytes));
            info.keyGarbled = true;
            info.keyByNameLength = !g.listed;
            info.parentId = g.parentId;
            info.name = g.name;
            m_CatalogRecords.Append(std::move(info));
        });
}

void RebuildThread::RebuildCatalogDirectory()
{
    m_CatalogBuild = CatalogBuildResult();
    if (m_strDestinationPath.isEmpty()) {
        m_CatalogBuild.error = QStringLiteral("No work folder was given");
        emit CatalogTreeNotWritten();
        return;
    }
    // A record left by an earlier pass must not vouch for the trees this one replaces.
    QFile::remove(m_strDestinationPath + QLatin1Char('/') + QLatin1String(kTreeSourceFile));
    if (!AllocateKeptForks(&m_CatalogBuild.error)) {
        emit CatalogTreeNotWritten();
        return;
    }
    // The build reads every node: one open for all of them.
    m_CatalogFd = OpenRawDevice(m_MySelectedDriveName);
    QByteArray oldHeader;
    if (!ReadCatalogNode(0, &oldHeader))
        oldHeader.clear();
    SaveCatalogHeader(oldHeader);
    const BTreeHeaderValues header = CatalogTreeBuilder::HeaderValues(
        oldHeader, m_dwCatalogFileNodeSize, std::memcmp(&vib.signature, "HX", 2) == 0, CatalogForkBytes(),
        vib.catalogFile.clumpSize);
    bool idLineHidden = false;
    const auto hideIdLine = [&] {
        if (idLineHidden)
            return;
        idLineHidden = true;
        emit HideIDLabel();
        emit ColorChangeG3();
    };
    CatalogBuildReport report;
    report.placing = [this](quint32 id) {
        emit ShowIDLabel();
        emit ScanFileID(id);
    };
    report.leavesWritten = hideIdLine;
    // The builder, and its copy of every record, goes before the comparison reads the new tree.
    m_CatalogBuild = CatalogTreeBuilder(
                         m_CatalogRecords, [this](quint32 n, QByteArray* node) { return ReadCatalogNode(n, node); },
                         header, bStopFlag, m_ListedNames, report)
                         .RebuildCatalogDirectory(
                             m_strDestinationPath + QLatin1Char('/') + QLatin1String(kCatalogLeavesFile),
                             m_strDestinationPath + QLatin1Char('/') + QLatin1String(kCatalogTreeFile));
    // A build that ended before its leaves still leaves the line hidden.
    hideIdLine();
    if (m_CatalogFd >= 0)
        ::close(m_CatalogFd);
    m_CatalogFd = -1;
    m_Counts.placedBack = m_CatalogBuild.placedBack;
    m_Counts.movedToLostItems = m_CatalogBuild.movedToLostItems;
    m_Counts.droppedBroken += m_CatalogBuild.unreadable + m_CatalogBuild.duplicateKeys;
    if (m_CatalogBuild.rootFromThread)
        ++m_Counts.foldersMade;
    if (m_CatalogBuild.ok)
        CountLosses();
    if (!m_CatalogBuild.ok && !m_CatalogBuild.stopped)
        emit CatalogTreeNotWritten();
}

// The new tree as the write-back would leave it, against the volume's
// catalog as a reader finds it now.
void RebuildThread::CountLosses()
{
    const CatalogComparison c
        = CompareCatalogs(m_DamagedCatalog, m_strDestinationPath + QLatin1Char('/') + QLatin1String(kCatalogTreeFile),
                          HeaderItemCounts(), m_CatalogRecords.LostItem_Id, m_Counts.keysLost);
    m_Counts.losses = c.losses;
    // The build counts an item in a folder as placed back, whatever its key:
    // one under another name or folder, or kept against its thread, is not.
    const quint32 notBack = quint32(std::count_if(c.losses.cbegin(), c.losses.cend(), [](const ItemLoss& l) {
        return PutBackElsewhere(l.kind) || l.kind == LossKind::KeptAs;
    }));
    m_Counts.placedBack -= std::min(m_Counts.placedBack, notBack);
    m_Counts.noTrace = c.noTrace;
    m_Counts.mayBeMissing = c.mayBeMissing;
    m_Counts.mayBeMissingIn = c.mayBeMissingIn;
    m_DamagedCatalog.Clear();
}

// The files and folders each volume header on the volume counts, the primary
// and the alternate; the header the pass took when neither reads as one.
QList<quint64> RebuildThread::HeaderItemCounts() const
{
    QList<quint64> counts;
    QList<quint64> places{VolumeStartByte() + kHeaderOffset};
    if (VolumeEndByte() >= VolumeStartByte() + 2 * kHeaderOffset)
        places << VolumeEndByte() - kHeaderOffset;
    for (const quint64 byte : places) {
        uchar header[kHeaderCountsEnd] = {};
        if (ReadVolumeBytes(byte, header, sizeof header)
            && (std::memcmp(header, "H+", 2) == 0 || std::memcmp(header, "HX", 2) == 0))
            counts << quint64(ReadBE32(header + kFileCountAt)) + ReadBE32(header + kFolderCountAt);
    }
    if (counts.isEmpty())
        counts << quint64(vib.fileCount) + vib.folderCount;
    return counts;
}

// The existing catalog's header node, as the pass read it, for the comparison
// with the new tree; nothing when it could not be read.
void RebuildThread::SaveCatalogHeader(const QByteArray& node) const
{
    if (node.isEmpty())
        return;
    QSaveFile f(m_strDestinationPath + QLatin1Char('/') + QLatin1String(kCatalogHeaderFile));
    if (f.open(QIODevice::WriteOnly) && f.write(node) == node.size())
        f.commit();
}

ExtentsFilePlace RebuildThread::ExtentsPlace() const
{
    ExtentsFilePlace place;
    place.devicePath = m_MySelectedDriveName;
    place.sectorSize = m_dwSectorSize;
    place.volumeStartSector = m_llVolumeStartSector;
    place.blockSize = vib.blockSize;
    place.extents = First_ExtentFile_extent;
    place.clumpSize = vib.extentsFile.clumpSize;
    return place;
}

// The old extents file and allocation file are read first: the kept forks go
// on in the one's records and are checked against the other. The forks are
// cut where they leave the volume or meet a kept fork, and the new allocation
// file, the old one with every kept block marked, goes into the work folder;
// false, with why, when the old one cannot be read whole or the new one
// cannot be written.
bool RebuildThread::AllocateKeptForks(QString* error)
{
    m_pExtents = std::make_unique<ExtentsRebuild>(ExtentsPlace(), m_strDestinationPath, bStopFlag);
    m_pExtents->ExtentScan();
    QByteArray old(int(std::min<quint64>(BlocksOf(First_Allocation_Extents) * vib.blockSize, INT_MAX)), '\0');
    const int fd = OpenRawDevice(m_MySelectedDriveName);
    const bool read = fd >= 0 && !old.isEmpty()
                   && ReadForkBytes(fd, First_Allocation_Extents, 0, reinterpret_cast<uchar*>(old.data()),
                                    quint64(old.size())) == quint64(old.size());
    if (!read)
        old.clear();
    const auto readBlock = [this, fd](quint32 block) {
        QByteArray bytes(int(vib.blockSize), '\0');
        if (fd < 0 || ReadForkBytes(fd, {{block, 1}}, 0, reinterpret_cast<uchar*>(bytes.data()), vib.blockSize) != vib.blockSize)
            bytes.clear();
        return bytes;
    };
    ExtentInfoList special = m_CatalogForkExtents;
    for (const ExtentInfoList* list : {&First_Allocation_Extents, &First_ExtentFile_extent, &m_pFirstAttribute_extent})
        special.insert(special.end(), list->begin(), list->end());
    for (const HFSPlusExtentDescriptor& e : vib.startupFile.extents)
        special.push_back({e.startBlock, e.blockCount});
    m_pForks = std::make_unique<ForkAllocation>(vib.blockSize, vib.totalBlocks, special);
    m_pForks->Run(&m_CatalogRecords, m_pExtents->Records(), old, readBlock);
    if (fd >= 0)
        ::close(fd);
    m_Counts.forksCut = m_pForks->forksCut();
    m_Counts.forkCuts = m_pForks->cuts();
    m_Counts.extentRecordsCut = m_pForks->extentRecordsCut();
    m_Counts.extentCountsTaken = m_pForks->countsTaken();

    const QString path = m_strDestinationPath + QLatin1Char('/') + QLatin1String(kAllocationFile);
    QFile::remove(path);
    const QByteArray allocation = read ? m_pForks->AllocationFile(old) : QByteArray();
    m_dwFreeBlocks = m_pForks->FreeBlocks(allocation);
    if (allocation.isEmpty()) {
        *error = QStringLiteral("The allocation file could not be read whole");
        return false;
    }
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly) && f.write(allocation) == allocation.size() && f.commit())
        return true;
    *error = WorkFileWriteError(f);
    return false;
}

void RebuildThread::RebuildExtentsTree()
{
    if (!m_pExtents || !m_pForks)
        return;
    const ForkAllocation& forks = *m_pForks;
    m_ExtentsBuild = m_pExtents->RepairExtents(
        [&forks](const _ExtentAttributeInfo& r, QByteArray* bytes) { return forks.Keep(r, bytes); });
    if (!m_ExtentsBuild.ok || bStopFlag)
        return;
    TreeSource source;
    source.devicePath = m_MySelectedDriveName;
    source.startSector = m_llVolumeStartSector;
    source.sectorCount = m_llVolumeSectorCount;
    source.sectorSize = m_dwSectorSize;
    source.blockSize = vib.blockSize;
    source.catalogExtents = m_CatalogForkExtents;
    source.extentsExtents = First_ExtentFile_extent;
    source.allocationExtents = First_Allocation_Extents;
    source.fileCount = m_CatalogBuild.fileCount;
    source.folderCount = m_CatalogBuild.folderCount;
    source.nextCatalogID = m_CatalogRecords.nextCatalogID;
    if (m_CatalogBuild.lostItemsFolder)
        source.nextCatalogID = quint32(std::min<quint64>(
            std::max<quint64>(source.nextCatalogID, quint64(m_CatalogRecords.LostItem_Id) + 1), 0xFFFFFFFFu));
    source.freeBlocks = m_dwFreeBlocks;
    if (!RecordTreeSource(m_strDestinationPath, source, &m_ExtentsBuild.error))
        m_ExtentsBuild.ok = false;
}
