#include "recovery/engine/fs/hfs/HfsNodeProbe.h"

#include "recovery/engine/fs/hfs/MacFileSys.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

constexpr quint16 kCatalogProbeSizes[] = {8192, 4096};
constexpr quint16 kExtentsProbeSizes[] = {4096, 8192};
constexpr quint16 kLargestNode = 8192;
constexpr quint8 kHeaderNodeKind = 1;
constexpr quint16 kHeaderNodeRecords = 3;
constexpr quint32 kMaxKeyLengthOffset = 34;
constexpr quint16 kExtentsKeyLength = 10;
constexpr quint16 kHfsNodeSize = 512;
constexpr quint8 kPlusRecordFormat = 0;
constexpr quint8 kHfsRecordFormat = 1;

} // namespace

HfsNodeProbe::HfsNodeProbe(quint32 sectorSize, quint64 volumeBlocks, NodeReadFn read, bool hfs)
    : m_ss(sectorSize), m_volumeBlocks(volumeBlocks), m_hfs(hfs), m_read(std::move(read)), m_node(kLargestNode)
{
}

bool HfsNodeProbe::MayEndNode(const quint8* sector, quint32 sectorSize)
{
    return sectorSize >= 2 && qFromBigEndian<quint16>(sector + sectorSize - 2) == 14;
}

bool HfsNodeProbe::IsExtentsHeaderNode(const quint8* node, quint32 size)
{
    if (size < kMaxKeyLengthOffset + 2)
        return false;
    return node[8] == kHeaderNodeKind && node[9] == 0 && qFromBigEndian<quint16>(node + 10) == kHeaderNodeRecords
        && qFromBigEndian<quint16>(node + 12) == 0
        && qFromBigEndian<quint16>(node + kMaxKeyLengthOffset) == kExtentsKeyLength;
}

bool HfsNodeProbe::ReadNodeEndingAt(quint64 d, quint64 lowest, quint64 end, quint16 size, quint64* first)
{
    if (size < m_ss || size % m_ss)
        return false;
    const quint64 n = size / m_ss;
    if (d < lowest + (n - 1))
        return false;
    *first = d - (n - 1);
    if (*first < end)
        return false;
    std::fill(m_node.begin(), m_node.end(), 0);
    return m_read(*first, size, m_node.data());
}

void HfsNodeProbe::RecordCatalogNode(quint64 f, quint16 size, quint8 format, const HfsNodeLists& lists)
{
    const quint64 n = size / m_ss;
    CatalogNodeRun* tail = lists.runTail;
    if (tail && tail->dwNodeSize == size && tail->bFormat == format && tail->llFirstSector + tail->dwSectorCount == f) {
        tail->dwSectorCount += static_cast<quint32>(n);
    } else {
        auto* run = new CatalogNodeRun();
        run->dwFirstSector = static_cast<quint32>(f);
        run->llFirstSector = f;
        run->dwSectorCount = static_cast<quint32>(n);
        run->dwNodeSize = size;
        run->bFormat = format;
        AppendToList(lists.runHead, lists.runTail, run);
    }
    m_catalogEnd = f + n;
}

bool HfsNodeProbe::Probe(quint64 d, quint64 lowest, const HfsNodeLists& lists)
{
    if (m_hfs) {
        // Plain HFS: every node is 512 bytes, and the volume header gives the
        // extents tree, so only catalog leaves are looked for.
        quint64 f = 0;
        if (!ReadNodeEndingAt(d, lowest, m_catalogEnd, kHfsNodeSize, &f)
            || !MacFileSys::IsHfsCatalogLeafNode(m_node.data()))
            return false;
        RecordCatalogNode(f, kHfsNodeSize, kHfsRecordFormat, lists);
        return true;
    }
    // The nodes of the two trees share no byte either: an extents leaf and
    // the catalog's header node after it pass as one larger catalog leaf.
    const quint64 nodesEnd = std::max(m_catalogEnd, m_extentsEnd);
    for (const quint16 size : kCatalogProbeSizes) {
        quint64 f = 0;
        // An extents leaf passes the catalog test as well (its 76-byte
        // records read as catalog records); it is one of the extents tree.
        quint32 back = 0, forward = 0;
        if (!ReadNodeEndingAt(d, lowest, nodesEnd, size, &f)
            || !MacFileSys::IsCatalogLeafNode(m_node.data(), size)
            || MacFileSys::IsExtentsLeafNode(m_node.data(), size, m_volumeBlocks, &back, &forward))
            continue;
        RecordCatalogNode(f, size, kPlusRecordFormat, lists);
        return true;
    }
    for (const quint16 size : kExtentsProbeSizes) {
        quint64 f = 0;
        if (!ReadNodeEndingAt(d, lowest, nodesEnd, size, &f))
            continue;
        const quint64 n = size / m_ss;
        quint32 back = 0, forward = 0;
        if (!MacFileSys::IsExtentsLeafNode(m_node.data(), size, m_volumeBlocks, &back, &forward)) {
            if (lists.extentsHeader && *lists.extentsHeader == 0 && IsExtentsHeaderNode(m_node.data(), size))
                *lists.extentsHeader = f;
            continue;
        }
        auto* node = new ExtentsNodeInfo();
        node->dwFirstSector = static_cast<quint32>(f);
        node->llFirstSector = f;
        node->dwSectorCount = static_cast<quint32>(n);
        node->dwBackLink = back;
        node->dwForwardLink = forward;
        node->dwOrder = MacFileSys::kUnorderedExtentsNode;
        AppendToList(lists.extentsHead, lists.extentsTail, node);
        m_extentsEnd = f + n;
        return true;
    }
    return false;
}
