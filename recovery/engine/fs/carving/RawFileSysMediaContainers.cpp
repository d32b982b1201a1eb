#include "recovery/engine/fs/carving/CarvedWindow.h"
#include "recovery/engine/fs/carving/RawFileSys.h"

#include "recovery/engine/results/tagNTDIR.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

constexpr quint32 kAsfWindowSectors = 512;
constexpr quint32 kAsfTitleBytes = 128;
const quint8 kAsfFileProperties[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                       0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const quint8 kAsfCodecList[16] = {0x40, 0x52, 0xD1, 0x86, 0x1D, 0x31, 0xD0, 0x11,
                                  0xA3, 0xA4, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0xF6};
const quint8 kAsfContentDescription[16] = {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                           0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const quint8 kAsfHeader[8] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11};
const quint8 kAsfData[8] = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11};

constexpr quint32 kMkvSegment = 0x18538067;
constexpr quint32 kMkvInfo = 0x1549A966;
constexpr quint32 kMkvCluster = 0x1F43B675;
constexpr quint32 kMkvTitle = 0x7BA9;
constexpr int kMaxMkvElements = 256;
constexpr quint64 kMaxMkvInfoBytes = 65536;
constexpr quint32 kMkvTitleBytes = 256;

constexpr int kMaxFlvTags = 1 << 24;

// An EBML element header at pos: its id (marker bits kept), the size of its
// data, and where that data starts. unknownSize is set for the all-ones size.
struct EbmlElement {
    quint32 id = 0;
    quint64 size = 0;
    quint64 data = 0;
    bool unknownSize = false;
};

bool ReadEbmlElement(CarvedFile& file, quint64 pos, EbmlElement* e)
{
    const quint8* b = file.At(pos, 12);
    if (!b || b[0] == 0)
        return false;
    const int idLength = __builtin_clz(static_cast<quint32>(b[0])) - 23;
    if (idLength > 4)
        return false;
    e->id = 0;
    for (int i = 0; i < idLength; ++i)
        e->id = e->id << 8 | b[i];
    const quint8* s = b + idLength;
    if (s[0] == 0)
        return false;
    const int sizeLength = __builtin_clz(static_cast<quint32>(s[0])) - 23;
    quint64 size = s[0] & (0xFFu >> sizeLength);
    bool allOnes = size == (0xFFu >> sizeLength);
    for (int i = 1; i < sizeLength; ++i) {
        size = size << 8 | s[i];
        allOnes = allOnes && s[i] == 0xFF;
    }
    e->size = size;
    e->unknownSize = allOnes;
    e->data = pos + idLength + sizeLength;
    return true;
}

const char kFlicMagic[] = "\x12\xAF";
constexpr quint32 kFlicHeader = 128;
// A frame or prefix chunk starts with a header of this size.
constexpr quint32 kFlicChunkHeader = 16;
constexpr quint32 kFlicFrame = 0xF1FA;
constexpr quint32 kFlicPrefix = 0xF100;

// Pixels of an uncompressed frame checked against the colour count.
constexpr quint32 kDvmPixelsChecked = 256;

// Colours of a DVM movie by bits 4 and 2 of its info byte.
quint32 DvmColours(quint32 info)
{
    switch (info & 0x14) {
    case 0x14:
        return 2;
    case 0x04:
        return 4;
    case 0x10:
        return 256;
    default:
        return 16;
    }
}

// The info byte's bits each need a version: colour counts 3.0, text 3.1, one
// palette for the whole movie 4.0 (and an enhanced palette); bit 0 is unused.
bool DvmInfoFits(quint32 version, quint32 info)
{
    const bool known = version == 0x20 || version == 0x30 || version == 0x31 || version == 0x40;
    if (!known || (info & 0x01) != 0)
        return false;
    if ((info & 0x10) != 0 && version < 0x30)
        return false;
    // Two or four colours came with 4.0.
    if ((info & 0x04) != 0 && version < 0x40)
        return false;
    if ((info & 0x08) != 0 && version < 0x31)
        return false;
    return (info & 0x02) == 0 || (version >= 0x40 && (info & 0x20) != 0);
}

// No movie has more tags, or a version above this.
constexpr int kMaxSwfTags = 1 << 22;
constexpr quint8 kMaxSwfVersion = 64;

// A movie's tags from after its header to its end tag: where they end (0: the
// chain breaks first). Tags are not followed past the length the header states.
quint64 SwfTagsEnd(CarvedFile& file, quint64 length)
{
    const quint8* rect = file.At(8, 1);
    if (!rect)
        return 0;
    const quint32 bits = rect[0] >> 3;
    quint64 pos = 8 + (5 + 4 * bits + 7) / 8 + 4;
    for (int tags = 0; tags < kMaxSwfTags && pos + 2 <= length; ++tags) {
        const quint8* t = file.At(pos, 2);
        if (!t)
            return 0;
        const quint16 codeAndLength = qFromLittleEndian<quint16>(t);
        quint64 bytes = codeAndLength & 0x3F;
        pos += 2;
        if (bytes == 0x3F) {
            const quint8* longer = file.At(pos, 4);
            if (!longer)
                return 0;
            bytes = qFromLittleEndian<quint32>(longer);
            pos += 4;
        }
        if ((codeAndLength >> 6) == 0)
            return bytes == 0 ? pos : 0;
        pos += bytes;
    }
    return 0;
}

} // namespace

bool RawFileSys::CheckAsf(tagNTDIR* entry, quint64 sector, int variant)
{
    ClearCarvedEntry(entry);
    quint32 got = 0;
    const quint8* w = FileBytes(sector, 0, kAsfWindowSectors * SectorSize(), &got);
    if (!w || got < 24 || std::memcmp(w, kAsfHeader, 8) != 0)
        return false;
    const QByteArray window(reinterpret_cast<const char*>(w), static_cast<int>(got));
    const quint8* b = reinterpret_cast<const quint8*>(window.constData());

    // The header object and the data object after it, unless the file
    // properties name a larger file (an index follows the data).
    const quint64 headerSize = qFromLittleEndian<quint64>(b + 16);
    quint64 streamSize = headerSize;
    quint32 held = 0;
    const quint8* data = FileBytes(sector, headerSize, 24, &held);
    if (data && held >= 24 && std::memcmp(data, kAsfData, 8) == 0)
        streamSize += qFromLittleEndian<quint64>(data + 16);

    // Header objects lie inside the header object; past it come the packets
    // and, often, the next file.
    const quint32 headerEnd = static_cast<quint32>(std::min<quint64>(got, headerSize));
    strCarvedTitle.clear();
    bool sized = false;
    bool kind = true;   // the codec count fits the variant asked for
    quint64 size = 0;
    for (quint32 i = 8; i + 16 <= headerEnd && !Stopped();) {
        const quint8* o = b + i;
        if (std::memcmp(o, kAsfFileProperties, 16) == 0 && i + 48 <= headerEnd) {
            size = std::max(qFromLittleEndian<quint64>(o + 40), streamSize);
            sized = true;
            i += 40;
        } else if (std::memcmp(o, kAsfCodecList, 16) == 0 && i + 44 <= headerEnd) {
            // One codec is an audio-only file (id 48); video comes with its sound.
            const bool single = qFromLittleEndian<quint32>(o + 40) == 1;
            kind = single ? variant == 0 : variant == 1;
            i += 40;
        } else if (std::memcmp(o, kAsfContentDescription, 16) == 0 && i + 34 <= headerEnd) {
            quint32 length = qFromLittleEndian<quint16>(o + 24);
            if (length == 0)
                length = qFromLittleEndian<quint16>(o + 26);
            if (length == 0 || i + 34 + length > headerEnd)
                break;
            // The low byte of each UTF-16 unit.
            QByteArray title;
            const quint32 n = std::min(length, kAsfTitleBytes);
            for (quint32 k = 0; k < n && o[34 + k] != 0; k += 2)
                title += static_cast<char>(o[34 + k]);
            strCarvedTitle = QString::fromLatin1(title);
            AppendSector(sector);
            ++i;
        } else {
            ++i;
        }
    }
    if (!sized || !kind)
        return false;
    entry->llSize = size;
    return true;
}

// A DVM movie: "DVM", then "Q" or "F" (version 1.0: 16 colours and a palette
// before each frame) or "V" with a version and an info byte. Palette entries
// are six-bit and the pixels of an uncompressed frame lie below the colour
// count, which random bytes do not keep. The frames run to the file's end
// without a count, so the length is the type's average.
bool RawFileSys::CheckDvm(tagNTDIR* entry, quint64 sector, quint64 averageSizeKB)
{
    ClearCarvedEntry(entry);
    if (Stopped())
        return false;
    quint32 got = 0;
    const quint8* h = FileBytes(sector, 0, 10, &got);
    if (!h || got < 10 || std::memcmp(h, "DVM", 3) != 0)
        return false;
    quint32 info = 0;
    quint64 pos = 6;   // past the signature, the version letter and the frame delay
    if (h[3] == 'Q' || h[3] == 'F') {
        info = h[3] == 'F' ? 0xA0 : 0x20;
    } else if (h[3] == 'V' && DvmInfoFits(h[4], h[5])) {
        info = h[5];
        pos = 8;
        if ((info & 0x08) != 0)
            pos += 2ull + qFromLittleEndian<quint16>(h + 8);
    } else {
        return false;
    }
    const quint32 colours = DvmColours(info);
    const quint32 palette = (info & 0x20) != 0 ? colours * 3 : 0;
    const bool packed = (info & 0x40) != 0 || colours == 256;
    const quint32 pixels = packed ? 0 : kDvmPixelsChecked;
    if (palette + pixels != 0) {
        const quint8* b = FileBytes(sector, pos, palette + pixels, &got);
        if (!b || got < palette + pixels)
            return false;
        const auto above = [](quint32 limit) { return [limit](quint8 v) { return v >= limit; }; };
        if (std::any_of(b, b + palette, above(64)) || std::any_of(b + palette, b + palette + pixels, above(colours)))
            return false;
    }
    return SetAverageSize(entry, static_cast<quint32>(averageSizeKB));
}

bool RawFileSys::CheckMatroska(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    CarvedFile file(*this, sector);
    EbmlElement ebml;
    if (!ReadEbmlElement(file, 0, &ebml) || ebml.id != 0x1A45DFA3 || ebml.unknownSize)
        return false;
    // The segment's own size field, whatever its width, gives the file's end.
    EbmlElement segment;
    if (!ReadEbmlElement(file, ebml.data + ebml.size, &segment) || segment.id != kMkvSegment ||
        segment.unknownSize)
        return false;
    quint64 end = 0;
    if (__builtin_add_overflow(segment.data, segment.size, &end))
        return false;
    entry->llSize = end;

    strCarvedTitle.clear();
    quint64 pos = segment.data;
    for (int n = 0; n < kMaxMkvElements && pos < end && !Stopped(); ++n) {
        EbmlElement child;
        if (!ReadEbmlElement(file, pos, &child) || child.unknownSize || child.id == kMkvCluster)
            break;
        if (child.id == kMkvInfo) {
            const quint64 infoEnd = child.data + std::min(child.size, kMaxMkvInfoBytes);
            for (quint64 at = child.data; at < infoEnd;) {
                EbmlElement item;
                if (!ReadEbmlElement(file, at, &item) || item.unknownSize)
                    break;
                if (item.id == kMkvTitle) {
                    quint32 got = 0;
                    const quint8* text = FileBytes(sector, item.data,
                                                   static_cast<quint32>(std::min<quint64>(item.size, kMkvTitleBytes)), &got);
                    strCarvedTitle = text ? TextUpToNul(text, got) : QString();
                    break;
                }
                at = item.data + item.size;
            }
            break;
        }
        pos = child.data + child.size;
    }
    return true;
}

bool RawFileSys::CheckFlv(tagNTDIR* entry, quint64 sector)
{
    if (Stopped())
        return false;
    ClearCarvedEntry(entry);
    CarvedFile file(*this, sector);
    const quint8* h = file.At(0, 9);
    if (!h || std::memcmp(h, "FLV", 3) != 0)
        return false;
    quint64 pos = 9;
    quint64 length = 9;
    quint32 previous = 0;
    // Each tag is preceded by the size of the one before it (0 before the
    // first): where that field disagrees, the file has ended.
    for (int n = 0; n < kMaxFlvTags && !Stopped(); ++n) {
        const quint8* field = file.At(pos, 4);
        if (!field || qFromBigEndian<quint32>(field) != previous)
            break;
        length = pos + 4;
        const quint8* tag = file.At(pos + 4, 11);
        if (!tag || (tag[0] != 8 && tag[0] != 9 && tag[0] != 18))
            break;
        const quint32 dataSize = static_cast<quint32>(tag[1]) << 16 | tag[2] << 8 | tag[3];
        previous = dataSize + 11;
        pos += 4ull + 11 + dataSize;
        length = pos;
    }
    entry->llSize = length;
    return true;
}

// A movie's header states its length; its tags must run exactly to it.
bool RawFileSys::CheckSwf(tagNTDIR* entry, quint64 sector)
{
    if (Stopped())
        return false;
    ClearCarvedEntry(entry);
    CarvedFile file(*this, sector);
    const quint8* h = file.At(0, 8);
    if (!h || std::memcmp(h, "FWS", 3) != 0 || h[3] == 0 || h[3] > kMaxSwfVersion)
        return false;
    const quint32 length = qFromLittleEndian<quint32>(h + 4);
    if (length <= 8 || SwfTagsEnd(file, length) != length)
        return false;
    entry->llSize = length;
    return true;
}

// A compressed movie: a zlib stream after the 8-byte header, which inflates
// to the stated length less that header and ends where the movie does.
bool RawFileSys::CheckCompressedSwf(tagNTDIR* entry, quint64 sector)
{
    if (Stopped())
        return false;
    ClearCarvedEntry(entry);
    CarvedFile file(*this, sector);
    const quint8* h = file.At(0, 10);
    if (!h || std::memcmp(h, "CWS", 3) != 0 || h[3] == 0 || h[3] > kMaxSwfVersion)
        return false;
    const quint32 length = qFromLittleEndian<quint32>(h + 4);
    // zlib's header: deflate with a window of at most 32 KiB, under its check bits.
    if (length <= 8 || (h[8] & 0x0F) != 8 || (h[8] >> 4) > 7 || (h[8] * 256u + h[9]) % 31 != 0)
        return false;
    const quint64 compressed = InflatedEnd(sector, 8, length - 8);
    if (compressed == 0)
        return false;
    entry->llSize = 8 + compressed;
    return true;
}

bool RawFileSys::CheckFlic(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    if (Stopped())
        return false;
    const CarvedWindow header(*this, sector, 0, SectorSize());
    const quint32 size = header.U32(0, 0);
    const quint32 depth = header.U16(12, 0);
    const quint32 first = header.U32(80, 0);
    const bool sound = header.Is(4, kFlicMagic, 2) && size >= kFlicHeader + kFlicChunkHeader &&
                       header.U16(6, 0) != 0 && header.U16(8, 0) != 0 && header.U16(10, 0) != 0 &&
                       (depth == 8 || depth == 15 || depth == 16 || depth == 24) && first >= kFlicHeader &&
                       first <= size - kFlicChunkHeader;
    if (!sound)
        return false;
    // The first frame, or the prefix chunk before it, lies within the file.
    const CarvedWindow chunk(*this, sector, first, 2ull * SectorSize());
    const quint64 p = chunk.PosOf(first);
    const quint32 type = chunk.U16(p + 4, 0);
    const quint32 chunkSize = chunk.U32(p, 0);
    if ((type != kFlicFrame && type != kFlicPrefix) || chunkSize < kFlicChunkHeader || chunkSize > size - first)
        return false;
    entry->llSize = size;
    return true;
}
