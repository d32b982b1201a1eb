/*
 * Reads and judges B-tree headers from raw sectors, and finds a catalog's node size or an
 * alternate header by scanning. ReadTreeHeader fills the BTreeInfo and node size that
 * IsTreeHeaderValid tests against the file's size. The last test there and FindCatalogNodeSize
 * rest on one mark: a node's last two bytes hold its first record's offset, 14.
 */
#include "common/HfsTreeChecks.h"

#include "common/ByteOrder.h"
#include "common/SectorRead.h"

#include <QByteArray>

namespace {

constexpr int kHistogramSize = 65;
constexpr quint16 kFirstRecordOffset = 14;

quint16 NodeSizeOrZero(quint32 size)
{
    // Checked before the cast, which would cut 67,584 down to a plausible 2,048.
    return size <= kMaxBTreeNodeSize ? quint16(size) : 0;
}

} // namespace

bool ReadTreeHeader(const QString& device, quint32 sectorSize, quint64 headerSector, BTreeInfo* tree,
                    quint16* nodeSize)
{
    QByteArray buf(int(sectorSize), '\0');
    // On failure neither tree nor nodeSize is touched.
    if (ReadDiskForUnicode(device, qint64(headerSector), buf.data(), sectorSize, 0, sectorSize) <= 0)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(buf.constData());
    tree->dwBackLink = ReadBE32(p + 4);
    tree->wRecordCount = ReadBE16(p + 10);
    tree->dwRootNode = ReadBE32(p + 14 + 2);
    tree->dwFirstLeaf = ReadBE32(p + 14 + 10);
    tree->dwLastLeaf = ReadBE32(p + 14 + 14);
    *nodeSize = NodeSizeOrZero(ReadBE16(p + 14 + 18));
    tree->wMaxKeyLength = ReadBE16(p + 14 + 20);
    tree->dwTotalNodes = ReadBE32(p + 14 + 22);
    return true;
}

bool IsTreeHeaderValid(const QString& device, quint32 sectorSize, const BTreeInfo& tree, quint16 nodeSize,
                       quint64 headerSector, quint64 fileBytes)
{
    // F counts 512-byte units of the file; node numbers are compared with it.
    const quint32 units = quint32(fileBytes >> 9);
    if (tree.dwBackLink != 0 || tree.wRecordCount != 3)
        return false;
    if (tree.dwRootNode == 0 || tree.dwFirstLeaf == 0 || tree.dwLastLeaf == 0 || units == 0)
        return false;
    // A node takes at least 512 bytes, so a file has no more nodes than units. Units is known to
    // be nonzero here, so units - 1 cannot wrap.
    if (tree.dwRootNode > units - 1 || tree.dwFirstLeaf > units - 1 || tree.dwLastLeaf > units - 1)
        return false;
    // This also rules out a zero size before the division below.
    if (nodeSize <= 511 || nodeSize % sectorSize != 0)
        return false;
    // A 1 MiB file with 4,096-byte nodes must state exactly 256 nodes.
    if (tree.dwTotalNodes > units || fileBytes / quint64(nodeSize) != tree.dwTotalNodes)
        return false;
    QByteArray last(int(sectorSize), '\0');
    const quint64 lastSector = headerSector + quint64(nodeSize) / sectorSize - 1;
    if (ReadDiskForUnicode(device, qint64(lastSector), last.data(), sectorSize, 0, sectorSize) <= 0)
        return true;
    return ReadBE16(last.constData() + sectorSize - 2) == kFirstRecordOffset;
}

quint16 FindCatalogNodeSize(const QString& device, quint32 sectorSize, const std::vector<SectorRun>& runs,
                            const std::function<bool()>& stopped, const std::function<void()>& sectorRead)
{
    quint32 histogram[kHistogramSize] = {};
    const int fd = OpenDevice(device);
    QByteArray buf(int(sectorSize), '\0');
    for (const SectorRun& run : runs) {
        if (stopped())
            break;
        qint64 previousHit = -1;
        for (quint64 i = 0; i < run.length && !stopped(); ++i) {
            if (sectorRead)
                sectorRead();
            const qint64 n = ReadDiskForUnicode(fd, qint64(run.first + i), buf.data(), sectorSize, sectorSize);
            if (n >= 0 && n < qint64(sectorSize))
                break;   // the end of the source: a part sector is no node end
            if (n < 0 || ReadBE16(buf.constData() + sectorSize - 2) != kFirstRecordOffset)
                continue;
            // The first hit is measured from the run's start, as if a node began there: with
            // 4,096-byte nodes on 512-byte sectors, hits at 7, 15 and 23 each give 8.
            const quint64 d = previousHit < 0 ? i + 1 : i - quint64(previousHit);
            if (d < kHistogramSize)
                ++histogram[d];
            previousHit = qint64(i);
        }
    }
    if (fd >= 0)
        CloseDevice(fd);

    int winner = 0;
    // Entry 0 is never counted, so without hits winner stays 0; on a tie the smaller distance
    // wins.
    for (int d = 1; d < kHistogramSize; ++d) {
        if (histogram[d] > histogram[winner])
            winner = d;
    }
    return NodeSizeOrZero(quint32(winner) * sectorSize);
}

AlternateSearch SearchAlternateHeader(quint64 first, quint64 end, const std::function<bool(quint64)>& headerAt,
                                      const std::function<bool()>& stopped)
{
    // An empty range gives NotFound. Stopping has its own result, so a search broken off is not
    // taken for a missing header.
    for (quint64 s = first; s < end; ++s) {
        if (stopped())
            return AlternateSearch::Stopped;
        if (headerAt(s))
            return AlternateSearch::Found;
    }
    return AlternateSearch::NotFound;
}
