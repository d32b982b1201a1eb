#include "repair/engine/ExtentsRebuild.h"

#include "common/HfsTreeChecks.h"
#include "common/SectorRead.h"
#include "platform/RawDevice.h"
#include "repair/engine/BTreeLeafWriter.h"
#include "repair/engine/CatalogNameOrder.h"
#include "repair/engine/RepairSectorIO.h"
#include "repair/engine/TreeSource.h"

#include <QFile>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <unistd.h>

const char kExtentLeavesFile[] = ".ExtentRebuild";

namespace {

constexpr quint32 kRecordBytes = 76;      // 12-byte key and eight extent descriptors
constexpr quint16 kKeyLength = 10;
constexpr quint32 kFirstRecord = 14;
constexpr quint32 kReadBytes = 1 << 20;
constexpr quint32 kFirstUserCatalogId = 16; // IDs below belong to the volume's special files
constexpr quint32 kProbeBytes = 16 << 20;    // where the node size is looked for

// A leaf whose offsets table lists records of 76 bytes one after the other from byte 14.
bool IsExtentsLeaf(const uchar* node, quint32 nodeSize)
{
    const quint32 count = qFromBigEndian<quint16>(node + 10);
    if (node[8] != 0xFF || node[9] != 1 || count == 0 || count > (nodeSize - kFirstRecord - 2) / (kRecordBytes + 2))
        return false;
    for (quint32 r = 0; r < count; ++r) {
        const quint32 at = kFirstRecord + kRecordBytes * r;
        if (qFromBigEndian<quint16>(node + nodeSize - 2 * (r + 1)) != at || qFromBigEndian<quint16>(node + at) != kKeyLength)
            return false;
    }
    return true;
}

bool KeyLess(const _ExtentAttributeInfo* a, const _ExtentAttributeInfo* b)
{
    if (a->fileID != b->fileID)
        return a->fileID < b->fileID;
    if (a->forkType != b->forkType)
        return a->forkType < b->forkType;   // data (0x00) before resource (0xFF)
    return a->startBlock < b->startBlock;
}

bool KeyEqual(const _ExtentAttributeInfo* a, const _ExtentAttributeInfo* b)
{
    return !KeyLess(a, b) && !KeyLess(b, a);
}

} // namespace

ExtentsRebuild::ExtentsRebuild(const ExtentsFilePlace& place, const QString& workFolder,
                               const std::atomic<bool>& stop)
    : m_Place(place), m_strWorkFolder(workFolder), m_Stop(stop)
{
}

quint64 ExtentsRebuild::ForkBytes() const
{
    quint64 bytes = 0;
    for (const ExtentInfo& e : m_Place.extents)
        bytes += quint64(e.blockCount) * m_Place.blockSize;
    return bytes;
}

quint64 ExtentsRebuild::ForkSector(quint64 forkByte) const
{
    for (const ExtentInfo& e : m_Place.extents) {
        const quint64 bytes = quint64(e.blockCount) * m_Place.blockSize;
        if (forkByte < bytes)
            return m_Place.volumeStartSector + (quint64(e.startBlock) * m_Place.blockSize + forkByte) / m_Place.sectorSize;
        forkByte -= bytes;
    }
    return 0;
}

// The old header's node size when it fits the fork; else the size under which
// most nodes of the fork's start are whole extents leaves; else 4096, or 512
// for a fork that 4096 does not divide.
quint32 ExtentsRebuild::FindNodeSize(int fd) const
{
    const quint64 fork = ForkBytes();
    QByteArray start(int(qMin<quint64>(fork, kProbeBytes)), '\0');
    qint64 have = 0;
    for (quint64 at = 0; at < quint64(start.size()); at += m_Place.sectorSize) {
        if (ReadSectors(fd, ForkSector(at), m_Place.sectorSize, start.data() + at, m_Place.sectorSize)
            != m_Place.sectorSize)
            break;
        have = qint64(at) + m_Place.sectorSize;
    }
    const auto* bytes = reinterpret_cast<const uchar*>(start.constData());
    if (have >= 512 && bytes[8] == 1) {
        const quint32 old = qFromBigEndian<quint16>(bytes + 32);
        if (IsPowerOfTwoIn(old, 512, kMaxBTreeNodeSize) && fork % old == 0)
            return old;
    }
    quint32 best = 0;
    int bestLeaves = 0;
    for (quint32 size = 512; size <= kMaxBTreeNodeSize; size *= 2) {
        if (fork % size != 0)
            continue;
        int leaves = 0;
        for (qint64 at = 0; at + qint64(size) <= have; at += size)
            leaves += IsExtentsLeaf(bytes + at, size) ? 1 : 0;
        if (leaves > bestLeaves) {
            best = size;
            bestLeaves = leaves;
        }
    }
    if (best)
        return best;
    return fork % 4096 == 0 ? 4096 : 512;
}

void ExtentsRebuild::ExtentScan()
{
    m_Records.clear();
    m_ExtentOrder.clear();
    m_dwExtentNodeSize = 0;
    const quint32 blockSize = m_Place.blockSize;
    if (m_Place.sectorSize == 0 || blockSize < m_Place.sectorSize || blockSize % m_Place.sectorSize != 0)
        return;
    for (const ExtentInfo& e : m_Place.extents)
        if (e.startBlock == 0)
            return;   // block 0 holds the volume's boot blocks, never a special file
    const int fd = OpenRawDevice(m_Place.devicePath);
    if (fd < 0)
        return;
    m_dwExtentNodeSize = FindNodeSize(fd);
    const quint32 nodeSize = m_dwExtentNodeSize;
    // 0 when the source does not say how much it holds.
    const quint64 sourceSectors = SourceBytes(fd) / m_Place.sectorSize;
    QByteArray pending;
    quint64 nodeByte = 0;   // fork byte of the node that starts `pending`
    for (const ExtentInfo& e : m_Place.extents) {
        const quint64 bytes = quint64(e.blockCount) * blockSize;
        const quint64 first = m_Place.volumeStartSector + quint64(e.startBlock) * (blockSize / m_Place.sectorSize);
        for (quint64 done = 0; done < bytes && !m_Stop; done += kReadBytes) {
            const quint32 n = quint32(qMin<quint64>(kReadBytes, bytes - done));
            const quint64 sector = first + done / m_Place.sectorSize;
            // Past the source's end the rest of the extent is zeros, which hold no
            // record: a damaged count of billions of blocks is passed over whole,
            // also where its place lies too far out for a read to be tried.
            const bool past = sourceSectors != 0 && sector >= sourceSectors;
            QByteArray chunk(past ? 0 : int(n), '\0');
            const qint64 got = past ? 0 : ReadSectors(fd, sector, m_Place.sectorSize, chunk.data(), n);
            if (got == 0) {
                const quint64 rest = quint64(pending.size()) + (bytes - done);
                if (rest < nodeSize) {
                    pending.append(QByteArray(int(bytes - done), '\0'));
                    break;
                }
                if (!pending.isEmpty()) {
                    pending.append(QByteArray(int(nodeSize) - pending.size(), '\0'));
                    ScanNode(reinterpret_cast<const uchar*>(pending.constData()), ForkSector(nodeByte));
                }
                nodeByte += rest / nodeSize * nodeSize;
                pending = QByteArray(int(rest % nodeSize), '\0');
                break;
            }
            // A stretch that cannot be read loses its records.
            if (got != qint64(n))
                chunk.fill('\0');
            pending += chunk;
            int at = 0;
            for (; pending.size() - at >= int(nodeSize); at += int(nodeSize), nodeByte += nodeSize)
                ScanNode(reinterpret_cast<const uchar*>(pending.constData()) + at, ForkSector(nodeByte));
            pending.remove(0, at);
        }
    }
    ::close(fd);
}

// A leaf's slots, 76 bytes apart from byte 14 on, without regard to its
// record count: a slot whose key length is 10 holds a record.
void ExtentsRebuild::ScanNode(const uchar* node, quint64 nodeSector)
{
    const quint32 nodeSize = m_dwExtentNodeSize;
    if (node[8] != 0xFF || node[9] != 1)
        return;
    QSet<quint16> listed;
    const quint32 count = qFromBigEndian<quint16>(node + 10);
    for (quint32 r = 0; r < count && 2 * (r + 1) <= nodeSize - kFirstRecord; ++r)
        listed.insert(qFromBigEndian<quint16>(node + nodeSize - 2 * (r + 1)));
    for (quint32 at = kFirstRecord; at + kRecordBytes <= nodeSize; at += kRecordBytes) {
        if (qFromBigEndian<quint16>(node + at) != kKeyLength)
            continue;
        _ExtentAttributeInfo r;
        r.forkType = node[at + 2];
        r.fileID = qFromBigEndian<quint32>(node + at + 4);
        r.startBlock = qFromBigEndian<quint32>(node + at + 8);
        r.nodeSector = nodeSector;
        r.recordOffset = at;
        r.bytes = QByteArray(reinterpret_cast<const char*>(node) + at, kRecordBytes);
        r.listed = listed.contains(quint16(at));
        m_Records.push_back(r);
    }
}

BTreeWriteResult ExtentsRebuild::RepairExtents(const KeepRecord& keep)
{
    if (m_Records.empty())
        return WriteBlankExtentHeader();
    ArrangeExtentsRecords(keep);
    const QString error = CreateExtentLeafNode();
    if (!error.isEmpty()) {
        BTreeWriteResult failed;
        failed.error = error;
        return failed;
    }
    return InitializeExtentTree();
}

// Key order; of records with equal keys the one its node lists wins, then the
// first found, so no key reaches the tree twice.
void ExtentsRebuild::ArrangeExtentsRecords(const KeepRecord& keep)
{
    std::vector<_ExtentAttributeInfo*> kept;
    for (_ExtentAttributeInfo& r : m_Records)
        if (r.fileID < kFirstUserCatalogId || keep(r, &r.bytes))
            kept.push_back(&r);
    std::stable_sort(kept.begin(), kept.end(), [](const _ExtentAttributeInfo* a, const _ExtentAttributeInfo* b) {
        return KeyLess(a, b) || (KeyEqual(a, b) && a->listed && !b->listed);
    });
    kept.erase(std::unique(kept.begin(), kept.end(), KeyEqual), kept.end());
    m_ExtentOrder.clear();
    quint32 position = 0;
    for (_ExtentAttributeInfo* r : kept)
        m_ExtentOrder.insert(++position, r);
}

QString ExtentsRebuild::CreateExtentLeafNode()
{
    const QString leavesPath = m_strWorkFolder + QLatin1Char('/') + QLatin1String(kExtentLeavesFile);
    QFile::remove(m_strWorkFolder + QLatin1Char('/') + QLatin1String(kExtentTreeFile));
    QFile leaves(leavesPath);
    if (!leaves.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return WorkFileWriteError(leaves);
    // Extents leaves are packed full: 52 records to a 4096-byte node.
    BTreeLeafWriter writer(&leaves, m_dwExtentNodeSize, m_dwExtentNodeSize);
    for (auto it = m_ExtentOrder.cbegin(); it != m_ExtentOrder.cend() && !m_Stop; ++it)
        if (!writer.FillBuffer(reinterpret_cast<const uchar*>(it.value()->bytes.constData()), kRecordBytes))
            return writer.error();
    return writer.Finish() ? QString() : writer.error();
}

BTreeWriteResult ExtentsRebuild::InitializeExtentTree()
{
    BTreeHeaderValues h;
    h.nodeSize = m_dwExtentNodeSize;
    h.maxKeyLength = kKeyLength;
    h.totalNodes = quint32(ForkBytes() / m_dwExtentNodeSize);
    h.clumpSize = m_Place.clumpSize;
    h.btreeType = 0;
    h.keyCompareType = kCaseFoldingCompare;
    h.attributes = 6;
    return InitializeBTree(m_strWorkFolder + QLatin1Char('/') + QLatin1String(kExtentLeavesFile),
                           m_strWorkFolder + QLatin1Char('/') + QLatin1String(kExtentTreeFile), h, m_Stop);
}

BTreeWriteResult ExtentsRebuild::WriteBlankExtentHeader()
{
    if (m_dwExtentNodeSize == 0) {
        BTreeWriteResult failed;
        failed.error = QStringLiteral("The extents file could not be read");
        return failed;
    }
    m_ExtentOrder.clear();
    const QString leavesPath = m_strWorkFolder + QLatin1Char('/') + QLatin1String(kExtentLeavesFile);
    QFile leaves(leavesPath);
    if (!leaves.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        BTreeWriteResult failed;
        failed.error = WorkFileWriteError(leaves);
        return failed;
    }
    leaves.close();
    const BTreeWriteResult r = InitializeExtentTree();
    QFile::remove(leavesPath);
    return r;
}
