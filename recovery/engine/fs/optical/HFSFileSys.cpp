#include "recovery/engine/fs/optical/HFSFileSys.h"

#include "common/ByteOrder.h"
#include "common/HfsCatalogNode.h"
#include "recovery/engine/fs/optical/CDFilesys.h"
#include "recovery/engine/fs/optical/IsoVolume.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr quint32 kSector = 2048;
constexpr quint32 kWindowSectors = 32;
constexpr int kNodeTries = 6;
constexpr quint32 kMaxNodes = 1u << 22;          // far more than a disc's catalog holds
constexpr quint32 kNodeSizeWindows = 4096;
constexpr int kIdleSteps = 20;
constexpr quint8 kFolderAttribute = 0x10;
constexpr quint8 kFileAttribute = 0x20;
constexpr quint8 kDiscHfsKind = 5;
constexpr quint8 kExtentRecord = 0x10;           // bFlags2: the file's extents are recorded

const char kLostDisc[] = "Lost HFS Disc";

bool IsLeafDescriptor(const quint8* node)
{
    return static_cast<qint8>(node[8]) == -1 && node[9] == 1 && ReadBE16(node + 10) != 0;
}

// A leaf node whose first record starts right after the descriptor.
bool IsLeafCandidate(const quint8* node, quint32 size)
{
    return IsLeafDescriptor(node) && ReadBE16(node + size - 2) == 14;
}

// Seconds since 1904 as the day and time words of the views.
void DateWords(quint32 seconds, quint32* ddmmyyyy, quint32* hhmmss)
{
    if (!seconds) {
        *ddmmyyyy = *hhmmss = 0;
        return;
    }
    LocalDateWords(QDateTime(QDate(1904, 1, 1), QTime(0, 0), Qt::UTC).addSecs(seconds), ddmmyyyy, hhmmss);
}

} // namespace

HFSFileSys::HFSFileSys(CDFilesys& scanner, quint64 partitionStart, quint64 partitionLength)
    : m_scanner(scanner), m_llPartitionStart(partitionStart), m_llPartitionLength(partitionLength)
{
}

// Reads through a window of sectors, so that nodes smaller than a sector and
// neighbouring nodes cost one disc read. A failed window is read again sector
// by sector, each tried up to `tries` times; what stays unreadable is zero.
bool HFSFileSys::ReadBytes(quint64 position, quint32 length, quint8* out, int tries)
{
    const quint64 first = position / kSector;
    const quint64 last = (position + length + kSector - 1) / kSector;
    if (last > 0xFFFFFFFFull)
        return false;
    const quint64 windowEnd = m_llWindowSector + m_window.size() / kSector;
    if (m_window.empty() || first < m_llWindowSector || last > windowEnd) {
        const quint32 count = quint32(qMax<quint64>(last - first, kWindowSectors));
        std::vector<quint8> buffer;
        if (m_scanner.ReadSectors(quint32(first), count, buffer)) {
            m_window.swap(buffer);
            m_llWindowSector = first;
        } else {
            m_window.clear();
            bool whole = true;
            std::memset(out, 0, length);
            for (quint64 s = first; s < last; ++s) {
                bool read = false;
                for (int t = 0; t < tries && !read; ++t)
                    read = m_scanner.ReadSectors(quint32(s), 1, buffer);
                whole = whole && read;
                if (!read)
                    continue;
                const quint64 from = qMax(position, s * kSector);
                const quint64 to = qMin(position + length, (s + 1) * kSector);
                std::memcpy(out + (from - position), buffer.data() + (from - s * kSector), to - from);
            }
            return whole;
        }
    }
    std::memcpy(out, m_window.data() + (position - m_llWindowSector * kSector), length);
    return true;
}

quint8 HFSFileSys::CheckVolumeSignature(const quint8* header)
{
    if (header[0] == 'H' && (header[1] == '+' || header[1] == 'X'))
        return kHfsPlus;
    if (header[0] == 'B' && header[1] == 'D')
        return kHfs;
    return kUnknown;
}

void HFSFileSys::ParseVolumeHeader(const quint8* h)
{
    m_dwBlockSize = ReadBE32(h + 40);
    m_llDataStart = m_llPartitionStart * 512;
    AddCatalogExtents(h + 288, 8, 4, ReadBE64(h + 272));
}

void HFSFileSys::ParseMasterDirectoryBlock(const quint8* m)
{
    m_dwBlockSize = ReadBE32(m + 20);
    m_llDataStart = (m_llPartitionStart + ReadBE16(m + 28)) * 512;
    AddCatalogExtents(m + 150, 3, 2, ReadBE32(m + 146));
}

void HFSFileSys::AddCatalogExtents(const quint8* pairs, int pairCount, int width, quint64 forkBytes)
{
    quint64 covered = 0;
    for (int k = 0; k < pairCount && covered < forkBytes; ++k) {
        const quint8* pair = pairs + 2 * width * k;
        const quint64 start = width == 4 ? ReadBE32(pair) : ReadBE16(pair);
        const quint64 count = width == 4 ? ReadBE32(pair + 4) : ReadBE16(pair + 2);
        if (!count)
            break;
        m_catalog.push_back({m_llDataStart + start * m_dwBlockSize, count * m_dwBlockSize});
        covered += count * m_dwBlockSize;
    }
}

// The volume header (or master directory block) 1,024 bytes into the
// partition, else its copy 1,024 bytes before the partition's end.
bool HFSFileSys::OpenVolume()
{
    quint8 header[512];
    const quint64 primary = m_llPartitionStart * 512 + 1024;
    const quint64 end = (m_llPartitionStart + m_llPartitionLength) * 512;
    m_llHeaderPosition = 0;
    if (ReadBytes(primary, sizeof header, header, 1) && CheckVolumeSignature(header) != kUnknown)
        m_llHeaderPosition = primary;
    else if (m_llPartitionLength > 4 && ReadBytes(end - 1024, sizeof header, header, 1)
             && CheckVolumeSignature(header) != kUnknown)
        m_llHeaderPosition = end - 1024;
    if (!m_llHeaderPosition)
        return false;
    m_bKind = CheckVolumeSignature(header);
    if (m_bKind == kHfsPlus)
        ParseVolumeHeader(header);
    else
        ParseMasterDirectoryBlock(header);
    // Block sizes are powers of two from 512 bytes on.
    if (m_dwBlockSize < 512 || (m_dwBlockSize & (m_dwBlockSize - 1)) || m_catalog.empty())
        return false;
    return ReadCatalogHeaderNode();
}

bool HFSFileSys::ReadCatalogHeaderNode()
{
    quint8 head[512];
    if (!ReadBytes(m_catalog.front().position, sizeof head, head, 1))
        return true;   // no first leaf: the catalog area is searched
    const quint16 size = ReadBE16(head + 32);
    m_dwFirstLeaf = ReadBE32(head + 24);
    m_dwTotalNodes = qMin(ReadBE32(head + 36), kMaxNodes);
    // Node sizes are powers of two from 512 to 32,768 bytes.
    m_wNodeSize = size >= 512 && size <= 32768 && !(size & (size - 1)) ? size : 0;
    if (!m_wNodeSize)
        m_dwFirstLeaf = 0;
    return true;
}

// The byte on the disc where a node starts, through the catalog's extents;
// 0 when the node lies beyond them.
quint64 HFSFileSys::NodePosition(quint32 node) const
{
    quint64 offset = quint64(node) * m_wNodeSize;
    for (const Extent& x : m_catalog) {
        if (offset + m_wNodeSize <= x.bytes)
            return x.position + offset;
        offset -= qMin(offset, x.bytes);
    }
    return 0;
}

bool HFSFileSys::ReadNode(quint32 node, std::vector<quint8>* out, int tries)
{
    out->assign(m_wNodeSize, 0);
    const quint64 position = NodePosition(node);
    return position && ReadBytes(position, m_wNodeSize, out->data(), tries);
}

QString HFSFileSys::RecordName(const quint8* key, quint32 available) const
{
    if (m_bKind == kHfsPlus) {
        const quint32 units = ReadBE16(key + 6);
        if (units == 0 || units > 255 || 8 + 2 * units > available)
            return QString();
        QString name;
        for (quint32 i = 0; i < units; ++i)
            name.append(QChar(char16_t(ReadBE16(key + 8 + 2 * i))));
        return SwapCatalogSeparators(name);
    }
    const quint32 bytes = key[6];
    if (bytes == 0 || 7 + bytes > available)
        return QString();
    QString name;
    // Plain HFS names are in the Mac's own 8-bit encoding; only ASCII is taken as it is.
    for (quint32 i = 0; i < bytes; ++i) {
        const quint8 c = key[7 + i];
        name.append(c < 0x20 || c > 0x7F ? QLatin1Char(' ') : QLatin1Char(char(c)));
    }
    return SwapCatalogSeparators(name);
}

// One catalog record: folders and files become entries, the root folder's
// record names the volume. False when the record is empty.
bool HFSFileSys::DecodeRecord(const std::vector<quint8>& node, quint32 r, quint64 position)
{
    const quint32 size = quint32(node.size());
    const quint8* n = node.data();
    if (r + 8 > size)
        return true;
    const quint32 keyLength = m_bKind == kHfsPlus ? ReadBE16(n + r) : n[r];
    if (r == 0 && keyLength == 0)
        return false;
    if (r < 14)
        return true;
    const quint32 data = m_bKind == kHfsPlus ? r + 2 + keyLength : r + keyLength + (keyLength % 2 ? 1 : 2);
    if (data + 2 > size || keyLength < 6)
        return true;
    const QString name = RecordName(n + r, qMin(size - r, keyLength + 2));
    if (name.isEmpty())
        return true;
    const quint32 parent = ReadBE32(n + r + 2);
    const quint8* d = n + data;
    const quint16 type = m_bKind == kHfsPlus ? ReadBE16(d) : (d[1] == 0 ? d[0] : 0);
    const bool folder = type == 1;
    const quint32 needed = m_bKind == kHfsPlus ? (folder ? 20 : 168) : (folder ? 18 : 86);
    if ((type != 1 && type != 2) || data + needed > size)
        return true;
    const quint32 cnid = m_bKind == kHfsPlus ? ReadBE32(d + 8) : ReadBE32(d + (folder ? 6 : 20));
    if (parent == 1) {
        AddVolumeFolder(name);
        return true;
    }
    AddCatalogEntry(folder, cnid, parent, name, d, position);
    return true;
}

void HFSFileSys::AddCatalogEntry(bool folder, quint32 cnid, quint32 parent, const QString& name, const quint8* d,
                                 quint64 position)
{
    // Ids past the top of the range would run into other entries' ids.
    if (cnid > 0xFFFFFFFFu - m_dwIdBase || parent > 0xFFFFFFFFu - m_dwIdBase)
        return;
    tagNTDIR e{};
    e.dwId = cnid + m_dwIdBase;
    e.dwParentId = parent == 2 && m_dwVolumeId ? m_dwVolumeId : parent + m_dwIdBase;
    e.DiscFsKind = kDiscHfsKind;
    e.reserved94 = m_scanner.CurrentSession().bSessionNumber;
    const bool plus = m_bKind == kHfsPlus;
    quint32 modified = ReadBE32(d + (plus ? 16 : folder ? 14 : 48));
    if (!modified)
        modified = ReadBE32(d + (plus ? 12 : folder ? 10 : 44));
    DateWords(modified, &e.dwModDate, &e.dwModTime);
    if (folder) {
        e.bAttributes = kFolderAttribute;
        e.llLocation = qint64(position / kSector);
    } else {
        e.bAttributes = kFileAttribute;
        e.llSize = plus ? ReadBE64(d + 88) : ReadBE32(d + 26);
        // The data starts at the first extent; a file of several keeps them all.
        FileExtentRecord record;
        const int extentSlots = plus ? 8 : 3;
        for (int k = 0; k < extentSlots; ++k) {
            const quint64 start = plus ? ReadBE32(d + 104 + 8 * k) : ReadBE16(d + 74 + 4 * k);
            const quint64 count = plus ? ReadBE32(d + 108 + 8 * k) : ReadBE16(d + 76 + 4 * k);
            if (!count)
                break;
            const quint64 at = m_llDataStart + start * m_dwBlockSize;
            if (at / kSector > 0xFFFFFFFFu || count * m_dwBlockSize > 0xFFFFFFFFu)
                break;
            record.starts.push_back(quint32(at / kSector));
            record.lengths.push_back(quint32(count * m_dwBlockSize));
            if (k == 0) {
                e.llLocation = qint64(at / kSector);
                e.dwImage2Offset = quint32(at % kSector);
            }
        }
        if (record.starts.size() > 1) {
            record.dwKey = record.starts.front();
            m_scanner.Extents().push_back(std::move(record));
            e.bFlags2 |= kExtentRecord;
        }
    }
    m_dwLargestId = qMax(m_dwLargestId, e.dwId);
    m_scanner.AddDiscEntry(&e, name);
    m_scanner.StepEntryProgress();
}

void HFSFileSys::DecodeNode(const std::vector<quint8>& node, quint16 records, quint64 position, bool countEmpty,
                            bool firstLeaf)
{
    const quint32 size = quint32(node.size());
    quint32 empty = 0;
    // Each record's offset sits in the node's tail, two bytes apiece.
    const quint32 fits = (size - 14) / 2;
    const quint32 count = qMin<quint32>(records, fits);
    for (quint32 i = 0; i < count && !m_scanner.Request().Stopped(); ++i) {
        const quint32 r = ReadBE16(node.data() + size - 2 - 2 * i);
        if (r >= size) {
            continue;
        }
        if (!DecodeRecord(node, r, position))
            ++empty;
    }
    if (countEmpty && records && empty >= records) {
        m_bEmptyNode = true;
        if (firstLeaf) {
            m_bLostDisc = true;
            AddVolumeFolder(QString::fromLatin1(kLostDisc));
        }
    }
}

// Follows the leaf chain by its forward links; each node once.
void HFSFileSys::WalkLeafChain()
{
    std::vector<quint8> node;
    std::set<quint32> seen;
    for (quint32 n = m_dwFirstLeaf; n && m_wNodeSize && !m_scanner.Request().Stopped() && seen.insert(n).second;) {
        const bool read = ReadNode(n, &node, kNodeTries);
        const quint16 records = ReadBE16(node.data() + 10);
        if (!read || records == 0)
            m_bBroken = true;
        if (m_bBroken) {
            if (n == m_dwFirstLeaf) {
                m_bLostDisc = true;
                AddVolumeFolder(QString::fromLatin1(kLostDisc));
            }
            emit m_scanner.ProcessInfo(QStringLiteral("Leaf node ") + CDFilesys::tr("Disk Read Error on sector no ")
                                       + QString::number(NodePosition(n) / kSector));
        } else {
            m_walked.insert(n);
        }
        const quint32 next = ReadBE32(node.data());
        if (read)
            DecodeNode(node, records, NodePosition(n), true, n == m_dwFirstLeaf);
        n = next;
    }
}

// Without a header, the node size is what the first leaf-like nodes of the
// catalog area show.
quint16 HFSFileSys::FindNodeSize()
{
    emit m_scanner.ProcessInfo(QStringLiteral("Reading nodes..."));
    const Extent& area = m_catalog.front();
    const quint64 windows = qMin<quint64>(area.bytes / kSector, kNodeSizeWindows);
    quint8 w[2 * kSector];
    for (quint64 k = 0; k < windows && !m_scanner.Request().Stopped(); ++k) {
        m_scanner.StepEntryProgress();
        if (!ReadBytes(area.position + k * kSector, sizeof w, w, 1))
            continue;
        if (IsLeafDescriptor(w)) {
            if (IsLeafCandidate(w, 512) && IsLeafCandidate(w + 512, 512) && IsLeafCandidate(w + 1024, 512))
                return 512;
            if (IsLeafCandidate(w, 2048) && IsLeafCandidate(w + 2048, 2048))
                return 2048;
            if (IsLeafCandidate(w, 4096))
                return 4096;
        } else if (IsLeafCandidate(w + 512, 512) || IsLeafCandidate(w + 1024, 512) || IsLeafCandidate(w + 1536, 512)) {
            return 512;
        }
    }
    return 0;
}

// Looks at every node of the catalog area for leaf nodes.
void HFSFileSys::SearchBrokenDirectories()
{
    quint64 areaBytes = 0;
    for (const Extent& x : m_catalog)
        areaBytes += x.bytes;
    const quint32 end = m_dwFirstLeaf && m_dwTotalNodes ? m_dwTotalNodes
                                                        : quint32(qMin<quint64>(areaBytes / m_wNodeSize, kMaxNodes));
    // Only the nodes that lie on the partition are looked at: a damaged extent
    // or node count may claim millions past the disc's end.
    const quint64 partitionEnd = (m_llPartitionStart + m_llPartitionLength) * 512;
    std::vector<quint8> node;
    int idle = 0;
    quint64 first = 0;   // number of the extent's first node
    for (const Extent& x : m_catalog) {
        const quint64 onDisc = x.position < partitionEnd ? qMin(x.bytes, partitionEnd - x.position) : 0;
        const quint64 last = qMin<quint64>(first + onDisc / m_wNodeSize, end);
        for (quint64 k = first; k < last && !m_scanner.Request().Stopped(); ++k) {
            if (!m_dwFirstLeaf && !m_found.empty() && m_found.back().fLink == 0 && m_found.back().bLink != 0
                && ++idle > kIdleSteps)
                return;
            m_scanner.StepEntryProgress();
            emit m_scanner.ProcessInfo(k % 2 ? CDFilesys::tr("Searching broken directories...")
                                             : CDFilesys::tr("Please wait for current process to complete.")
                                                   + QStringLiteral(".."));
            if (!ReadNode(quint32(k), &node, kNodeTries) || !IsLeafDescriptor(node.data()))
                continue;
            NodeDescriptor found;
            found.fLink = ReadBE32(node.data());
            found.bLink = ReadBE32(node.data() + 4);
            found.records = ReadBE16(node.data() + 10);
            found.node = quint32(k);
            m_found.push_back(found);
        }
        first += x.bytes / m_wNodeSize;
        if (first >= end)
            break;
    }
}

// Reads the found leaf nodes in the order of their forward links, the chain's
// last node (forward link 0) last; nodes the chain walk read are passed over.
void HFSFileSys::WalkFoundNodes()
{
    std::vector<NodeDescriptor> sorted = m_found;
    std::stable_sort(sorted.begin(), sorted.end(), [](const NodeDescriptor& a, const NodeDescriptor& b) {
        const quint64 ka = a.fLink ? a.fLink : 0x100000000ull;
        const quint64 kb = b.fLink ? b.fLink : 0x100000000ull;
        return ka < kb;
    });
    std::vector<quint8> node;
    for (const NodeDescriptor& d : sorted) {
        if (m_scanner.Request().Stopped())
            break;
        if (m_walked.count(d.node) || !ReadNode(d.node, &node, kNodeTries))
            continue;
        DecodeNode(node, d.records, NodePosition(d.node), false, false);
    }
}

void HFSFileSys::AddVolumeFolder(const QString& name)
{
    const QString shown = name.trimmed().isEmpty() ? QStringLiteral("HFS Volume") : name.left(64);
    m_dwVolumeId = m_scanner.AddVolumeFolder(quint32(qMin<quint64>(m_llHeaderPosition / kSector, 0xFFFFFFFFu)),
                                             kDiscHfsKind, shown);
    m_bVolumeAdded = true;
}

void HFSFileSys::StartScan()
{
    m_dwIdBase = m_scanner.NextEntryId();
    m_dwLargestId = 0;
    if (!OpenVolume())
        return;
    if (m_dwFirstLeaf)
        WalkLeafChain();
    else
        m_bBroken = true;
    emit m_scanner.ProcessInfo(QString());

    bool attach = false;
    bool lost = false;
    if (m_bBroken) {
        if (!m_dwFirstLeaf || !m_wNodeSize)
            m_wNodeSize = FindNodeSize();
        if (!m_wNodeSize)
            return;
        SearchBrokenDirectories();
        WalkFoundNodes();
        if (!m_bVolumeAdded) {
            m_bLostDisc = true;
            AddVolumeFolder(QString::fromLatin1(kLostDisc));
        }
        attach = true;
        lost = m_bLostDisc;
    }
    if (m_bEmptyNode) {
        if (!m_bVolumeAdded) {
            m_bLostDisc = true;
            AddVolumeFolder(QString::fromLatin1(kLostDisc));
        }
        attach = true;
        lost = true;
    }
    // Entries whose folder never came up go below the volume folder.
    m_scanner.LinkDiscFolders(attach && lost);
    if (m_dwLargestId)
        m_scanner.ReserveEntryIds(m_dwLargestId + 1);
}
