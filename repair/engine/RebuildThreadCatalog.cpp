#include "repair/engine/RebuildThread.h"

#include "platform/RawDevice.h"
#include "repair/engine/CatalogCleanUp.h"
#include "repair/engine/CatalogRawScan.h"
#include "repair/engine/RepairSectorIO.h"

#include <QUuid>
#include <QtEndian>

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr quint32 kPlantedFolderId = 0x7FFFFFFF;
constexpr quint32 kRootFolderId = 2;
constexpr int kPlantedBytes = 182;       // the folder record, then its thread
constexpr int kPlantedFolderBytes = 130;
constexpr quint32 kBatchBytes = 1 << 20; // one read per batch of nodes
constexpr quint32 kMinBatchNodes = 8;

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
    quint64 blocks = 0;
    for (const ExtentInfo& e : m_CatalogForkExtents)
        blocks += e.blockCount;
    return blocks * vib.blockSize;
}

// Reads `bytes` of the catalog file from `forkByte` across its extents;
// returns how many were read from the start without a gap.
quint64 RebuildThread::ReadCatalogBytes(int fd, quint64 forkByte, uchar* out, quint64 bytes) const
{
    quint64 done = 0;
    quint64 extentFirst = 0;
    for (const ExtentInfo& e : m_CatalogForkExtents) {
        const quint64 extentBytes = quint64(e.blockCount) * vib.blockSize;
        const quint64 at = forkByte + done;
        if (done < bytes && at >= extentFirst && at < extentFirst + extentBytes) {
            const quint64 n = std::min(bytes - done, extentFirst + extentBytes - at);
            const quint64 device = VolumeStartByte() + quint64(e.startBlock) * vib.blockSize + (at - extentFirst);
            if (ReadSectors(fd, device / m_dwSectorSize, m_dwSectorSize, out + done, quint32(n)) != qint64(n))
                return done;
            done += n;
        }
        extentFirst += extentBytes;
    }
    return done;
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
    if (size == 0 || quint64(nodeNumber + 1) * size > CatalogForkBytes())
        return false;
    node->resize(int(size));
    const int fd = OpenRawDevice(m_MySelectedDriveName);
    if (fd < 0)
        return false;
    const bool whole = ReadCatalogBytes(fd, quint64(nodeNumber) * size, reinterpret_cast<uchar*>(node->data()), size) == size;
    ::close(fd);
    return whole;
}

void RebuildThread::CatalogScan()
{
    ScanCatalogNodes();
    if (bStopFlag)
        return;
    CatalogCleanUp cleanUp(&m_CatalogRecords, std::memcmp(&vib.signature, "HX", 2) == 0);
    cleanUp.Run(vib.nextCatalogID);
}

void RebuildThread::ScanCatalogNodes()
{
    m_CatalogForkExtents = First_Catalog_extent;
    const quint32 nodeSize = m_dwCatalogFileNodeSize;
    const quint64 nodes = CatalogForkBytes() / nodeSize;
    const quint32 batchNodes = std::max(kMinBatchNodes, kBatchBytes / nodeSize);
    QByteArray batch(int(batchNodes * nodeSize), '\0');
    auto* buffer = reinterpret_cast<uchar*>(batch.data());
    const int fd = OpenRawDevice(m_MySelectedDriveName);
    emit SetValue();
    for (quint64 b = 0; b < nodes && !bStopFlag; b += batchNodes) {
        emit ColorChangeG2();
        emit ColorChangeY();
        if (bStopFlag)
            break;
        const quint64 k = std::min<quint64>(batchNodes, nodes - b);
        const quint64 read = fd < 0 ? 0 : ReadCatalogBytes(fd, b * nodeSize, buffer, k * nodeSize);
        for (quint64 i = 0; i < read / nodeSize && !bStopFlag; ++i)
            SearchNode(buffer + i * nodeSize, quint32(b + i));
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
    SearchCatalogNode(node, nodeSize, [&](const CatalogRecord& r, quint32 offset) {
        _CatalogAttributeInfo info;
        info.nodeSector = nodeByte / m_dwSectorSize;
        info.nodeNumber = nodeNumber;
        info.offsetInNode = offset;
        info.recordLength = r.end - offset;
        info.parentId = r.type >= 3 ? r.threadParentId : r.parentId;
        info.id = r.id;
        info.recordType = r.type;
        info.name = r.name;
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
    QByteArray oldHeader;
    if (!ReadCatalogNode(0, &oldHeader))
        oldHeader.clear();
    const BTreeHeaderValues header = CatalogTreeBuilder::HeaderValues(
        oldHeader, m_dwCatalogFileNodeSize, std::memcmp(&vib.signature, "HX", 2) == 0, CatalogForkBytes(),
        vib.catalogFile.clumpSize);
    emit HideIDLabel();
    emit ColorChangeG3();
    CatalogTreeBuilder builder(
        m_CatalogRecords, [this](quint32 n, QByteArray* node) { return ReadCatalogNode(n, node); }, header, bStopFlag);
    m_CatalogBuild = builder.RebuildCatalogDirectory(m_strDestinationPath + QStringLiteral("/.CatalogRebuild"),
                                                     m_strDestinationPath + QStringLiteral("/.CatalogBTree"));
    if (!m_CatalogBuild.ok && !m_CatalogBuild.stopped)
        emit CatalogTreeNotWritten();
}
