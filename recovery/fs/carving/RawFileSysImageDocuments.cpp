#include "recovery/fs/carving/RawFileSys.h"

#include "recovery/results/tagNTDIR.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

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
    // The large-document variant widens the layer section length and the run counts.
    const bool large = qFromBigEndian<quint16>(h + 4) == 2;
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
