#include "recovery/engine/fs/carving/RawFileSys.h"

#include "recovery/engine/results/tagNTDIR.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr quint32 kPaintShopProBytes = 20971520;
// Image resources walked for the document's name, at most.
constexpr int kMaxResources = 4096;
constexpr int kMaxNameChars = 128;
constexpr quint32 kCountChunk = 64u << 10;

// No document has more top-level chunks than this.
constexpr int kMaxContainerChunks = 1 << 20;

} // namespace

bool RawFileSys::CheckPsd(tagNTDIR* entry, quint64 sector, quint8* skip)
{
    if (Stopped())
        return false;
    ClearCarvedEntry(entry);
    CarvedFile file(*this, sector);
    const quint8* h = file.At(0, 30);
    if (!h)
        return false;
    // Version 2, the large-document variant, widens the layer section length and the run counts.
    const quint16 version = qFromBigEndian<quint16>(h + 4);
    if (version != 1 && version != 2)
        return false;
    const bool large = version == 2;
    const quint32 fieldBytes = large ? 8 : 4;
    const quint32 countBytes = large ? 4 : 2;
    const quint64 channels = qFromBigEndian<quint16>(h + 12);
    const quint64 height = qFromBigEndian<quint32>(h + 14);
    const quint64 width = qFromBigEndian<quint32>(h + 18);
    const quint64 depth = qFromBigEndian<quint16>(h + 22);
    const quint64 resources = qFromBigEndian<quint32>(h + 26) + 34ull;

    const quint8* r = file.At(resources - 4, 8);
    if (!r || std::memcmp(r + 4, "8BIM", 4) != 0)
        return false;
    const quint64 layers = resources + qFromBigEndian<quint32>(r);
    const quint8* l = file.At(layers, fieldBytes);
    if (!l)
        return false;
    const quint64 layerBytes = large ? qFromBigEndian<quint64>(l) : qFromBigEndian<quint32>(l);
    quint64 data = 0;
    if (__builtin_add_overflow(layers + fieldBytes, layerBytes, &data))
        return false;
    const quint8* c = file.At(data, 2);
    if (!c)
        return false;

    quint64 total = 0;
    const quint16 compression = qFromBigEndian<quint16>(c);
    if (compression == 1) {
        // Run-length data: a table of one byte count per scan line, then the lines.
        const quint64 lines = channels * height;
        total = countBytes * lines;
        // A forged header must not send the sum over more counts than the source holds.
        if (lines != 0 && !EndsInSource(sector, data + 2 + total))
            return false;
        for (quint64 done = 0; done < lines;) {
            if (Stopped())
                return false;
            const quint32 n = static_cast<quint32>(std::min<quint64>(lines - done, kCountChunk / countBytes));
            const quint8* counts = file.At(data + 2 + countBytes * done, countBytes * n);
            if (!counts)
                return false;
            for (quint32 i = 0; i < n; ++i)
                total += large ? qFromBigEndian<quint32>(counts + 4 * i) : qFromBigEndian<quint16>(counts + 2 * i);
            done += n;
        }
    } else if (compression == 0) {
        // Raw lines of depth bits per sample (1, 8, 16 or 32), each padded to a byte.
        const quint64 lineBytes = (width * depth + 7) / 8;
        if (__builtin_mul_overflow(channels * height, lineBytes, &total))
            return false;
    } else {
        return false;
    }
    entry->llSize = data + 2 + total;
    *skip = 1;
    if (large)
        strCarvedExtension = QStringLiteral("PSB");

    // The document's name: the group name of its slice resource.
    quint64 pos = resources;
    for (int n = 0; n < kMaxResources && !Stopped(); ++n) {
        const quint8* res = file.At(pos, 13);
        if (!res)
            break;
        if (std::memcmp(res, "8BIM", 4) != 0) {
            if (std::memcmp(res + 1, "8BIM", 4) != 0)
                break;
            ++pos;
            ++res;
        }
        if (std::memcmp(res + 4, "\x04\x1A\x00\x00", 4) == 0) {
            const quint8* len = file.At(pos + 34, 2);
            const quint32 chars = len ? std::min<quint32>(qFromBigEndian<quint16>(len), kMaxNameChars) : 0;
            const quint8* text = len ? file.At(pos + 36, 2 * chars) : nullptr;
            if (text) {
                strCarvedTitle.clear();
                for (quint32 i = 0; i < chars; ++i)
                    strCarvedTitle += QLatin1Char(static_cast<char>(text[2 * i + 1]));
            }
            break;
        }
        const quint64 dataLength = qFromBigEndian<quint32>(res + 8);
        pos += 12 + dataLength + (dataLength & 1);
    }
    if (!strCarvedTitle.isEmpty())
        strCarvedTitle += QLatin1Char('-') + QString::number(sector);
    return true;
}

bool RawFileSys::CheckPaintShopPro(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    quint32 got = 0;
    const quint8* b = FileBytes(sector, 0, kPaintShopProBytes, &got);
    if (!b || got < 4 || std::memcmp(b, "Pain", 4) != 0 || Stopped())
        return false;
    quint64 pos = 36;
    int blocks = 0;
    while (pos + 10 <= got && std::memcmp(b + pos, "~BK\0", 4) == 0) {
        const quint64 next = pos + 10 + qFromLittleEndian<quint32>(b + pos + 6);
        ++blocks;
        // A block running past what was read ends the file where it starts.
        if (next > got)
            break;
        pos = next;
    }
    if (blocks == 0)
        return false;
    entry->llSize = pos;
    entry->dwImage1Length = static_cast<quint32>(pos);
    if (!strCarvedTitle.isEmpty())
        strCarvedTitle += QLatin1Char('-') + QString::number(sector);
    return true;
}

bool RawFileSys::CheckPict(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    quint32 got = 0;
    const quint8* b = FileBytes(sector, 0, 2 * SectorSize(), &got);
    if (!b || got < 144 || std::memcmp(b + 139, "\x56\x6A\x70\x65\x67", 5) != 0)
        return false;
    entry->llSize = qFromBigEndian<quint32>(b + 64) + 196ull;
    return true;
}

// A RIFF (little-endian sizes) or IFF "FORM" (big-endian) container: its
// chunks must run exactly to the length its header states.
bool RawFileSys::CheckChunkContainer(tagNTDIR* entry, quint64 sector, int bigEndian)
{
    if (Stopped())
        return false;
    ClearCarvedEntry(entry);
    CarvedFile file(*this, sector);
    const quint8* h = file.At(0, 12);
    if (!h || std::memcmp(h, bigEndian ? "FORM" : "RIFF", 4) != 0)
        return false;
    const quint64 length = ReadUInt32(h + 4, bigEndian) + 8ull;
    const auto printable = [](const quint8* id) {
        return std::all_of(id, id + 4, [](quint8 c) { return c >= 0x20 && c < 0x7F; });
    };
    quint64 pos = 12;
    for (int chunks = 0; chunks < kMaxContainerChunks && pos + 8 <= length && !Stopped(); ++chunks) {
        const quint8* c = file.At(pos, 8);
        if (!c || !printable(c))
            return false;
        const quint64 size = ReadUInt32(c + 4, bigEndian);
        pos += 8 + size + (size & 1);
    }
    // A last chunk of odd size may end the file without its pad byte.
    if (pos != length && pos != length + 1)
        return false;
    entry->llSize = length;
    return true;
}

// An enhanced metafile's header record states the file's size; its last
// record is the end-of-file record, whose last field repeats its size.
bool RawFileSys::CheckEnhancedMetafile(tagNTDIR* entry, quint64 sector)
{
    if (Stopped())
        return false;
    ClearCarvedEntry(entry);
    CarvedFile file(*this, sector);
    const quint8* h = file.At(0, 56);
    constexpr quint32 kHeaderRecord = 1;
    constexpr quint32 kEofRecord = 14;
    constexpr quint32 kEofBytes = 20;
    if (!h || qFromLittleEndian<quint32>(h) != kHeaderRecord || std::memcmp(h + 40, " EMF", 4) != 0)
        return false;
    const quint32 headerBytes = qFromLittleEndian<quint32>(h + 4);
    const quint32 size = qFromLittleEndian<quint32>(h + 48);
    if (headerBytes < 88 || size < headerBytes + kEofBytes)
        return false;
    const quint8* last = file.At(size - kEofBytes, kEofBytes);
    if (!last || qFromLittleEndian<quint32>(last) != kEofRecord || qFromLittleEndian<quint32>(last + 4) != kEofBytes ||
        qFromLittleEndian<quint32>(last + 16) != kEofBytes)
        return false;
    entry->llSize = size;
    return true;
}

// A placeable metafile: a 22-byte header under its XOR checksum, then the
// metafile header, which states the size in 16-bit words.
bool RawFileSys::CheckPlaceableMetafile(tagNTDIR* entry, quint64 sector)
{
    if (Stopped())
        return false;
    ClearCarvedEntry(entry);
    CarvedFile file(*this, sector);
    const quint8* h = file.At(0, 40);
    if (!h || qFromLittleEndian<quint32>(h) != 0x9AC6CDD7u)
        return false;
    quint16 checksum = 0;
    for (int i = 0; i < 10; ++i)
        checksum ^= qFromLittleEndian<quint16>(h + 2 * i);
    const quint16 type = qFromLittleEndian<quint16>(h + 22);
    const quint16 version = qFromLittleEndian<quint16>(h + 26);
    constexpr quint16 kMetaHeaderWords = 9;
    if (checksum != qFromLittleEndian<quint16>(h + 20) || (type != 1 && type != 2) ||
        qFromLittleEndian<quint16>(h + 24) != kMetaHeaderWords || (version != 0x0100 && version != 0x0300))
        return false;
    entry->llSize = 22 + 2ull * qFromLittleEndian<quint32>(h + 28);
    return entry->llSize > 22 + 2 * kMetaHeaderWords;
}

// An XCF image states no length. Its layers, channels, their hierarchies,
// levels and tiles lie behind pointers, each written after what points to it;
// the file ends where the furthest of them ends.
class XcfStructures
{
public:
    XcfStructures(RawFileSys& raw, quint64 sector) : m_raw(raw), m_sector(sector), m_file(raw, sector) {}
    // The file's length; 0 when its structures do not check out.
    quint64 Length();

private:
    // Layouts up to this version are known; later ones may add structures.
    static constexpr int kLastKnownVersion = 14;
    static constexpr quint32 kMaxSide = 524288;
    static constexpr quint32 kTileSide = 64;
    static constexpr quint32 kMaxBytesPerPixel = 32;
    static constexpr quint32 kMaxNameBytes = 1u << 20;
    // Reads of fields, pointers and run-length codes, at most.
    static constexpr quint64 kMaxSteps = 1u << 24;

    quint32 U32(quint64 pos);
    // A pointer stored at pos: 0 ends a list; any other must point past it.
    quint64 Pointer(quint64 pos);
    // The pointers from *pos up to the 0 that ends the list; *pos moves past it.
    std::vector<quint64> Pointers(quint64* pos);
    // The end of the property list at pos; the image's sets the compression.
    quint64 SkipProperties(quint64 pos, bool image);
    quint64 SkipName(quint64 pos);
    void Layer(quint64 pos);
    void Channel(quint64 pos, quint32 width, quint32 height);
    void Hierarchy(quint64 pos, quint32 width, quint32 height);
    void Level(quint64 pos, quint32 width, quint32 height, quint32 bpp, bool first);
    quint64 TileEnd(quint64 pos, quint64 pixels, quint32 bpp);
    quint64 RunLengthEnd(quint64 pos, quint64 pixels, quint32 bpp);
    void Fail() { m_ok = false; }
    void Reach(quint64 end) { m_end = std::max(m_end, end); }

    RawFileSys& m_raw;
    quint64 m_sector;
    CarvedFile m_file;
    quint32 m_pointerBytes = 4;
    quint32 m_compression = 0;
    quint64 m_end = 0;
    quint64 m_steps = 0;
    bool m_ok = true;
};

quint32 XcfStructures::U32(quint64 pos)
{
    const quint8* b = m_ok && ++m_steps <= kMaxSteps && !m_raw.Stopped() ? m_file.At(pos, 4) : nullptr;
    if (!b) {
        Fail();
        return 0;
    }
    return qFromBigEndian<quint32>(b);
}

quint64 XcfStructures::Pointer(quint64 pos)
{
    quint64 p = U32(pos);
    if (m_pointerBytes == 8)
        p = (p << 32) | U32(pos + 4);
    if (p != 0 && p < pos + m_pointerBytes)
        Fail();
    return m_ok ? p : 0;
}

std::vector<quint64> XcfStructures::Pointers(quint64* pos)
{
    std::vector<quint64> list;
    for (quint64 p = Pointer(*pos); m_ok; p = Pointer(*pos)) {
        *pos += m_pointerBytes;
        if (p == 0)
            break;
        list.push_back(p);
    }
    return list;
}

quint64 XcfStructures::SkipProperties(quint64 pos, bool image)
{
    constexpr quint32 kEnd = 0;
    constexpr quint32 kCompression = 17;
    for (;;) {
        const quint32 type = U32(pos);
        const quint32 size = U32(pos + 4);
        if (!m_ok)
            return 0;
        if (image && type == kCompression) {
            const quint8* c = size == 1 ? m_file.At(pos + 8, 1) : nullptr;
            if (!c || *c > 2) {
                Fail();
                return 0;
            }
            m_compression = *c;
        }
        pos += 8 + quint64(size);
        if (type == kEnd)
            return pos;
    }
}

quint64 XcfStructures::SkipName(quint64 pos)
{
    const quint32 size = U32(pos);
    if (size > kMaxNameBytes)
        Fail();
    return pos + 4 + size;
}

quint64 XcfStructures::Length()
{
    const quint8* h = m_file.At(0, 30);
    if (!h || std::memcmp(h, "gimp xcf ", 9) != 0 || h[13] != 0)
        return 0;
    int version = 0;
    if (std::memcmp(h + 9, "file", 4) != 0) {
        if (h[9] != 'v' || !std::all_of(h + 10, h + 13, [](quint8 c) { return c >= '0' && c <= '9'; }))
            return 0;
        version = (h[10] - '0') * 100 + (h[11] - '0') * 10 + (h[12] - '0');
    }
    const quint32 width = qFromBigEndian<quint32>(h + 14);
    const quint32 height = qFromBigEndian<quint32>(h + 18);
    if (version > kLastKnownVersion || width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
        qFromBigEndian<quint32>(h + 22) > 2)
        return 0;
    m_pointerBytes = version >= 11 ? 8 : 4;
    // From version 4 on, a precision field follows the base type.
    quint64 pos = SkipProperties(version >= 4 ? 30 : 26, true);
    const std::vector<quint64> layers = Pointers(&pos);
    const std::vector<quint64> channels = Pointers(&pos);
    Reach(pos);
    for (const quint64 layer : layers)
        Layer(layer);
    for (const quint64 channel : channels)
        Channel(channel, width, height);
    return m_ok && m_raw.EndsInSource(m_sector, m_end) ? m_end : 0;
}

void XcfStructures::Layer(quint64 pos)
{
    constexpr quint32 kLastLayerType = 5;
    const quint32 width = U32(pos);
    const quint32 height = U32(pos + 4);
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || U32(pos + 8) > kLastLayerType) {
        Fail();
        return;
    }
    pos = SkipProperties(SkipName(pos + 12), false);
    const quint64 hierarchy = Pointer(pos);
    const quint64 mask = Pointer(pos + m_pointerBytes);
    Reach(pos + 2 * m_pointerBytes);
    if (hierarchy == 0)
        Fail();
    Hierarchy(hierarchy, width, height);
    if (mask != 0)
        Channel(mask, width, height);
}

void XcfStructures::Channel(quint64 pos, quint32 width, quint32 height)
{
    if (U32(pos) != width || U32(pos + 4) != height) {
        Fail();
        return;
    }
    pos = SkipProperties(SkipName(pos + 8), false);
    const quint64 hierarchy = Pointer(pos);
    Reach(pos + m_pointerBytes);
    if (hierarchy == 0)
        Fail();
    Hierarchy(hierarchy, width, height);
}

// The first level holds the pixels; the smaller ones after it are empty.
void XcfStructures::Hierarchy(quint64 pos, quint32 width, quint32 height)
{
    const quint32 bpp = U32(pos + 8);
    if (!m_ok || U32(pos) != width || U32(pos + 4) != height || bpp == 0 || bpp > kMaxBytesPerPixel) {
        Fail();
        return;
    }
    pos += 12;
    const std::vector<quint64> levels = Pointers(&pos);
    Reach(pos);
    if (levels.empty())
        Fail();
    for (size_t i = 0; i < levels.size() && m_ok; ++i)
        Level(levels[i], i == 0 ? width : U32(levels[i]), i == 0 ? height : U32(levels[i] + 4), bpp, i == 0);
}

// A level's tiles of 64 x 64 pixels (less at the right and bottom edges), row
// by row; each ends where the next begins, the last where its data ends.
void XcfStructures::Level(quint64 pos, quint32 width, quint32 height, quint32 bpp, bool first)
{
    if (U32(pos) != width || U32(pos + 4) != height) {
        Fail();
        return;
    }
    pos += 8;
    const std::vector<quint64> tiles = Pointers(&pos);
    Reach(pos);
    const quint64 columns = (quint64(width) + kTileSide - 1) / kTileSide;
    const quint64 rows = (quint64(height) + kTileSide - 1) / kTileSide;
    if (tiles.empty() && !first)
        return;
    if (tiles.size() != columns * rows || !std::is_sorted(tiles.begin(), tiles.end()) || tiles.front() < pos ||
        std::adjacent_find(tiles.begin(), tiles.end()) != tiles.end()) {
        Fail();
        return;
    }
    const quint64 lastWidth = width - (columns - 1) * kTileSide;
    const quint64 lastHeight = height - (rows - 1) * kTileSide;
    Reach(TileEnd(tiles.back(), lastWidth * lastHeight, bpp));
}

quint64 XcfStructures::TileEnd(quint64 pos, quint64 pixels, quint32 bpp)
{
    constexpr quint32 kNone = 0;
    constexpr quint32 kRunLength = 1;
    if (!m_ok)
        return 0;
    if (m_compression == kNone)
        return pos + pixels * bpp;
    if (m_compression == kRunLength)
        return RunLengthEnd(pos, pixels, bpp);
    const quint64 packed = m_raw.InflatedEnd(m_sector, pos, pixels * bpp);
    if (packed == 0)
        Fail();
    return pos + packed;
}

// Each byte of a pixel is packed on its own, plane after plane: a code below
// 127 repeats the next byte code + 1 times and 127 a 16-bit count of times;
// 128 copies a 16-bit count of bytes and any higher code 256 - code bytes.
quint64 XcfStructures::RunLengthEnd(quint64 pos, quint64 pixels, quint32 bpp)
{
    for (quint32 plane = 0; plane < bpp && m_ok; ++plane) {
        for (quint64 left = pixels; left > 0 && m_ok;) {
            const quint8* code = ++m_steps <= kMaxSteps ? m_file.At(pos, 1) : nullptr;
            if (!code) {
                Fail();
                break;
            }
            const quint32 op = *code;
            const bool counted = op == 127 || op == 128;
            const quint8* count = counted ? m_file.At(pos + 1, 2) : code;
            if (!count) {
                Fail();
                break;
            }
            const quint64 n = counted ? qFromBigEndian<quint16>(count) : (op < 127 ? op + 1 : 256 - op);
            pos += 1 + (counted ? 2 : 0) + (op < 128 ? 1 : n);
            if (n == 0 || n > left)
                Fail();
            left -= std::min(n, left);
        }
    }
    return pos;
}

bool RawFileSys::CheckXcf(tagNTDIR* entry, quint64 sector, quint64 averageSizeKB)
{
    ClearCarvedEntry(entry);
    if (Stopped())
        return false;
    const quint64 length = XcfStructures(*this, sector).Length();
    if (Stopped())
        return false;
    if (length == 0)
        return SetAverageSize(entry, static_cast<quint32>(averageSizeKB));
    entry->llSize = length;
    entry->dwImage1Length = static_cast<quint32>(length);
    return true;
}

// A pattern's header states its own size (its name ends it), the pixels'
// dimensions and bytes per pixel; the pixels follow it unpacked.
bool RawFileSys::CheckGimpPattern(tagNTDIR* entry, quint64 sector, quint64 averageSizeKB)
{
    ClearCarvedEntry(entry);
    if (Stopped())
        return false;
    constexpr quint32 kFields = 24;
    constexpr quint32 kVersion = 1;
    constexpr quint32 kMaxSide = 524288;
    CarvedFile file(*this, sector);
    const quint8* h = file.At(0, kFields);
    if (!h || std::memcmp(h + 20, "GPAT", 4) != 0)
        return false;
    const quint32 headerBytes = qFromBigEndian<quint32>(h);
    const quint32 width = qFromBigEndian<quint32>(h + 8);
    const quint32 height = qFromBigEndian<quint32>(h + 12);
    const quint32 bytes = qFromBigEndian<quint32>(h + 16);
    const bool sound = qFromBigEndian<quint32>(h + 4) == kVersion && headerBytes > kFields && width != 0 &&
                       height != 0 && width <= kMaxSide && height <= kMaxSide && bytes >= 1 && bytes <= 4;
    const quint8* nameEnd = sound ? file.At(headerBytes - 1, 1) : nullptr;
    const quint64 length = headerBytes + quint64(width) * height * bytes;
    if (!nameEnd || *nameEnd != 0 || !EndsInSource(sector, length))
        return SetAverageSize(entry, static_cast<quint32>(averageSizeKB));
    entry->llSize = length;
    return true;
}
