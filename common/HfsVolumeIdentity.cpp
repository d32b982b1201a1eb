#include "common/HfsVolumeIdentity.h"

#include "common/ByteOrder.h"
#include "common/HfsCatalogNode.h"
#include "common/SectorRead.h"

#include <QByteArray>

#include <array>

namespace {

constexpr qint64 kUnit = 512;
constexpr quint16 kHfsPlus = 0x482B;   // "H+"
constexpr quint16 kHfsx = 0x4858;      // "HX"
constexpr quint16 kHfs = 0x4244;       // "BD"
constexpr quint32 kRootFolder = 2;
constexpr quint32 kRootParent = 1;
constexpr quint32 kJournaledBit = 1u << 13;
// The root thread is looked for in the catalog's first bytes only: it lies in
// one of its first leaves, and a damaged volume must not cost a read of all.
constexpr qint64 kThreadSearchBytes = 64 << 20;

struct Extent {
    quint32 start;
    quint32 count;
};

class VolumeReader
{
public:
    VolumeReader(const QString& path, qint64 offset, qint64 size)
        : m_fd(OpenDevice(path)), m_offset(offset), m_size(size)
    {
    }
    ~VolumeReader() { CloseDevice(m_fd); }
    VolumeReader(const VolumeReader&) = delete;
    VolumeReader& operator=(const VolumeReader&) = delete;

    // `bytes` at byte `at` of the volume, whole units only; empty when any lies outside it or is unread.
    QByteArray Read(qint64 at, qint64 bytes) const
    {
        if (m_fd < 0 || at < 0 || bytes <= 0 || at % kUnit || bytes % kUnit || at > m_size - bytes)
            return QByteArray();
        QByteArray buffer(bytes, '\0');
        const qint64 got = ReadDiskForUnicode(m_fd, (m_offset + at) / kUnit, buffer.data(), quint32(bytes), kUnit);
        return got == bytes ? buffer : QByteArray();
    }
    qint64 Size() const { return m_size; }

private:
    int m_fd;
    qint64 m_offset;
    qint64 m_size;
};

bool IsBlockSize(quint32 n, quint32 low, quint32 high)
{
    return n >= low && n <= high && (n & (n - 1)) == 0;
}

// A header of this volume: its own signature, a block size the format allows and
// no more blocks than the volume holds.
bool IsPlusHeader(const QByteArray& bytes, qint64 volumeBytes)
{
    if (bytes.size() < 512)
        return false;
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    const quint16 signature = ReadBE16(b);
    const quint32 blockSize = ReadBE32(b + 40);
    return (signature == kHfsPlus || signature == kHfsx) && IsBlockSize(blockSize, 512, 1u << 30)
        && quint64(ReadBE32(b + 44)) * blockSize <= quint64(volumeBytes);
}

// The catalog file's extents as the header lists them, in file order.
std::array<Extent, 8> CatalogExtents(const uchar* header)
{
    std::array<Extent, 8> extents{};
    const uchar* fork = header + 272 + 16;
    for (int i = 0; i < 8; ++i)
        extents[size_t(i)] = {ReadBE32(fork + 8 * i), ReadBE32(fork + 8 * i + 4)};
    return extents;
}

// The volume byte of catalog byte `at`, -1 when the extents do not reach it.
qint64 CatalogByte(const std::array<Extent, 8>& extents, quint32 blockSize, qint64 at)
{
    qint64 fileStart = 0;
    for (const Extent& e : extents) {
        const qint64 length = qint64(e.count) * blockSize;
        if (e.count == 0)
            break;
        if (at < fileStart + length)
            return qint64(e.start) * blockSize + (at - fileStart);
        fileStart += length;
    }
    return -1;
}

QString HfsName(const uchar* mdb)
{
    const int length = qMin<int>(mdb[36], 27);
    return QString::fromLatin1(reinterpret_cast<const char*>(mdb + 37), length);
}

class CatalogNameReader
{
public:
    CatalogNameReader(const VolumeReader& volume, const uchar* header)
        : m_volume(volume), m_extents(CatalogExtents(header)), m_blockSize(ReadBE32(header + 40))
    {
    }

    // The root folder's own record: the first of the first leaf, by the tree's header.
    QString ByTreeHeader(quint32* nodeSize) const
    {
        const QByteArray head = Node(0, 512);
        if (head.isEmpty() || quint8(head[8]) != 1)
            return QString();
        const auto* b = reinterpret_cast<const uchar*>(head.constData());
        const quint32 size = ReadBE16(b + 32);
        if (!IsBlockSize(size, 512, 32768))
            return QString();
        *nodeSize = size;
        const QByteArray leaf = Node(qint64(ReadBE32(b + 24)) * size, size);
        if (leaf.isEmpty())
            return QString();
        const CatalogLeafNode node(reinterpret_cast<const uchar*>(leaf.constData()), size, false);
        CatalogRecord record;
        if (!node.IsLeaf() || node.Read(0, &record) != CatalogLeafNode::kRecord)
            return QString();
        return record.type == 1 && record.parentId == kRootParent && record.id == kRootFolder ? record.name
                                                                                                : QString();
    }

    // The root folder's thread, wherever it lies among the catalog's first nodes;
    // every node size the format allows is tried when the tree's header is lost.
    QString ByRootThread(quint32 knownNodeSize) const
    {
        for (quint32 size : {knownNodeSize, 4096u, 8192u, 2048u, 512u, 1024u, 16384u, 32768u}) {
            if (size == 0 || (size != knownNodeSize && knownNodeSize != 0))
                continue;
            const QString name = ThreadIn(size);
            if (!name.isEmpty())
                return name;
        }
        return QString();
    }

private:
    QByteArray Node(qint64 at, qint64 bytes) const
    {
        const qint64 first = CatalogByte(m_extents, m_blockSize, at);
        const qint64 last = CatalogByte(m_extents, m_blockSize, at + bytes - 1);
        // A node split over two extents is not read.
        if (first < 0 || last != first + bytes - 1)
            return QByteArray();
        return m_volume.Read(first, bytes);
    }

    QString ThreadIn(quint32 size) const
    {
        for (qint64 at = 0; at < kThreadSearchBytes; at += size) {
            const QByteArray bytes = Node(at, size);
            if (bytes.isEmpty()) {
                if (CatalogByte(m_extents, m_blockSize, at) < 0)
                    break;
                continue;
            }
            const CatalogLeafNode node(reinterpret_cast<const uchar*>(bytes.constData()), size, false);
            if (!node.IsLeaf())
                continue;
            for (quint16 i = 0; i < node.RecordCount(); ++i) {
                CatalogRecord record;
                // A zeroed record ends nothing: the root's thread may follow it.
                if (node.Read(i, &record) == CatalogLeafNode::kThread && record.type == 3 && record.parentId == kRootFolder
                    && record.threadParentId == kRootParent && !record.name.isEmpty())
                    return record.name;
            }
        }
        return QString();
    }

    const VolumeReader& m_volume;
    std::array<Extent, 8> m_extents;
    quint32 m_blockSize;
};

} // namespace

HfsVolumeIdentity ReadHfsVolumeIdentity(const QString& path, qint64 offset, qint64 size)
{
    HfsVolumeIdentity identity;
    if (offset < 0 || size < 4 * kUnit)
        return identity;
    const VolumeReader volume(path, offset, size - size % kUnit);
    QByteArray header = volume.Read(1024, 512);
    if (!IsPlusHeader(header, volume.Size())) {
        if (header.size() >= 512 && ReadBE16(header.constData()) == kHfs) {
            identity.name = HfsName(reinterpret_cast<const uchar*>(header.constData()));
            return identity;
        }
        header = volume.Read(volume.Size() - 1024, 512);
        if (!IsPlusHeader(header, volume.Size()))
            return identity;
        identity.alternate = true;
    }
    const auto* b = reinterpret_cast<const uchar*>(header.constData());
    identity.header = true;
    identity.hfsx = ReadBE16(b) == kHfsx;
    identity.attributes = ReadBE32(b + 4);
    const CatalogNameReader catalog(volume, b);
    quint32 nodeSize = 0;
    QString name = catalog.ByTreeHeader(&nodeSize);
    if (name.isEmpty())
        name = catalog.ByRootThread(nodeSize);
    identity.name = SwapCatalogSeparators(name);
    return identity;
}

bool HeaderSaysJournaled(quint32 attributes)
{
    return (attributes & kJournaledBit) != 0;
}
