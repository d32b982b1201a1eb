#include "recovery/engine/fs/carving/RawFileSys.h"

#include "recovery/engine/results/tagNTDIR.h"

#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>

namespace {

constexpr quint64 kPngSearchLimit = 10485760;
constexpr quint64 kBmpMaxLength = 52428800;

bool IsExtensionStart(const quint8* b)
{
    return b[0] == 0x21 && (b[1] == 0xFF || b[1] == 0x01 || b[1] == 0xFE);
}

// The trailer after a block terminator. Files end there whatever follows them.
bool IsTrailer(const quint8* b)
{
    return b[0] == 0x00 && b[1] == 0x3B;
}

bool IsOddTrailer(const quint8* b)
{
    return b[0] == 0x00 && b[1] == 0x3C && b[2] == 0x00;
}

// D + a x b x c / 8; saturated, as a field read off the disk can be anything.
quint64 PixelDataEnd(quint64 dataOffset, quint64 a, quint64 b, quint64 c)
{
    quint64 bits = 0;
    if (__builtin_mul_overflow(a, b, &bits) || __builtin_mul_overflow(bits, c, &bits) ||
        __builtin_add_overflow(dataOffset, bits / 8, &bits))
        return UINT64_MAX;
    return bits;
}

bool IsChunkType(const quint8* t)
{
    const auto letter = [](quint8 c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    return letter(t[0]) && letter(t[1]) && letter(t[2]) && letter(t[3]);
}

// Chunks after the last image data (texts, times) are part of the file: follow
// their lengths to the end chunk. Where the chain breaks, the file ends at cut.
quint64 PngEnd(CarvedFile& file, quint64 type, quint64 cut)
{
    constexpr int kMaxTrailingChunks = 4096;
    for (int n = 0; n < kMaxTrailingChunks; ++n) {
        const quint8* c = file.At(type - 4, 12);
        if (!c || !IsChunkType(c + 4))
            return cut;
        if (std::memcmp(c + 4, "IEND\xAE\x42\x60\x82", 8) == 0)
            return type + 8;
        type += qFromBigEndian<quint32>(c) + 12ull;
    }
    return cut;
}

void SetFoundLength(tagNTDIR* entry, quint64 length)
{
    entry->llSize = length;
    entry->dwImage1Offset = 0;
    entry->dwImage1Length = static_cast<quint32>(length);
}

// No animation has more chunks than this.
constexpr int kMaxMngChunks = 1 << 22;

constexpr quint32 kPcxHeader = 128;
constexpr quint32 kPcxChunk = 65536;
constexpr quint32 kPcxPalette = 769;   // the mark 0C and 256 RGB entries
constexpr quint64 kPcxMaxPixelBytes = 1ull << 28;

} // namespace

bool RawFileSys::CheckGif(tagNTDIR* entry, quint64 sector)
{
    if (Stopped())
        return false;
    ClearCarvedEntry(entry);
    CarvedFile file(*this, sector);
    const quint8* h = file.At(0, 13);
    if (!h || (std::memcmp(h, "GIF89a", 6) != 0 && std::memcmp(h, "GIF87a", 6) != 0))
        return false;
    const quint64 width = qFromLittleEndian<quint16>(h + 6);
    const quint64 height = qFromLittleEndian<quint16>(h + 8);
    quint64 a = 13;
    if (h[10] & 0x80)
        a += 3ull << ((h[10] & 7) + 1);

    // Steps over sub-blocks from pos to the zero-size terminator, and over the
    // terminator too unless the trailer follows it. False when a block cannot be read.
    const auto followSubBlocks = [&](quint64* pos) {
        for (;;) {
            if (Stopped())
                return false;
            const quint8* b = file.At(*pos, 2);
            if (!b)
                return false;
            if (b[0] == 0) {
                if (b[1] != 0x3B)
                    *pos += 1;
                return true;
            }
            *pos += b[0] + 1u;
        }
    };

    const quint32 maxSteps = 3 * SectorSize() + 1;
    for (quint32 step = 0; step < maxSteps && !Stopped(); ++step) {
        const quint8* b = file.At(a - 1, 4);
        if (!b)
            break;
        const quint8 before = b[0];
        ++b;
        if (IsExtensionStart(b)) {
            a += 2;
            if (!followSubBlocks(&a))
                break;
        } else if (b[0] == 0x21 && b[1] == 0xF9) {
            a += 8;
        } else if (b[0] == 0x2C && (before == 0 || b[1] == 0)) {
            const quint8* d = file.At(a, 10);
            if (!d)
                break;
            a += 11;
            if (d[9] & 0x80)
                a += 3ull << ((d[9] & 7) + 1);
            // Image data: sub-blocks up to the terminator, or up to where the
            // next block plainly starts when the data is damaged.
            bool readable = true;
            while (!Stopped()) {
                const quint8* s = file.At(a - 1, 4);
                if (!s) {
                    readable = false;
                    break;
                }
                const quint8* q = s + 1;
                if (IsExtensionStart(q) || IsTrailer(q) || IsOddTrailer(q) ||
                    (q[0] == 0x2C && (s[0] == 0 || q[1] == 0)) || (q[0] == 0x21 && q[1] == 0xF9 && s[0] == 0))
                    break;
                if (q[0] == 0) {
                    a += 1;
                    break;
                }
                a += q[0] + 1u;
            }
            if (!readable)
                break;
        } else if (IsTrailer(b)) {
            a += 2;
            break;
        } else if (IsOddTrailer(b)) {
            a += 3;
            break;
        } else {
            break;
        }
    }

    SetFoundLength(entry, a);
    strCarvedTitle.clear();
    AppendDimensions(width, height, sector);
    return true;
}

bool RawFileSys::CheckPng(tagNTDIR* entry, quint64 sector)
{
    if (Stopped())
        return false;
    ClearCarvedEntry(entry);
    CarvedFile file(*this, sector);
    const quint8* sig = file.At(0, 4);
    if (!sig || std::memcmp(sig, "\x89PNG", 4) != 0)
        return false;

    const quint32 maxText = 2 * SectorSize() - 17;
    QByteArray source;
    QByteArray created;
    quint64 width = 0;
    quint64 height = 0;
    quint64 examined = 0;
    bool imageData = false;
    quint64 a = 0;
    for (;;) {
        if (!imageData && examined > kPngSearchLimit)
            return false;
        // The chunk type at a and, before it, its length field.
        const quint8* at = a >= 4 ? file.At(a - 4, 8) : file.At(a, 4);
        if (!at)
            return false;
        const bool withLength = a >= 4;
        const quint32 length = withLength ? qFromBigEndian<quint32>(at) : 0;
        quint8 t[4];
        std::memcpy(t, withLength ? at + 4 : at, 4);
        if (std::memcmp(t, "IHDR", 4) == 0) {
            if (const quint8* d = file.At(a + 4, 8)) {
                width = qFromBigEndian<quint32>(d);
                height = qFromBigEndian<quint32>(d + 4);
            }
        } else if (std::memcmp(t, "tEXt", 4) == 0 && withLength) {
            quint8 k[14];
            const quint8* keyword = file.At(a + 4, sizeof(k));
            if (keyword)
                std::memcpy(k, keyword, sizeof(k));
            const auto keep = [&](QByteArray* text, quint32 keyBytes) {
                if (length <= keyBytes)
                    return;
                const quint32 n = length - keyBytes;
                const quint8* v = n <= maxText ? file.At(a + 4 + keyBytes, n) : nullptr;
                *text = v ? QByteArray(reinterpret_cast<const char*>(v), n) : QByteArray();
                const int nul = text->indexOf('\0');
                if (nul >= 0)
                    text->truncate(nul);
            };
            if (keyword && std::memcmp(k, "Source\0", 7) == 0)
                keep(&source, 7);
            else if (keyword && std::memcmp(k, "CreationTime\0", 13) == 0)
                keep(&created, 13);
        } else if (std::memcmp(t, "IDAT", 4) == 0 && withLength) {
            a += length;
            const quint8* next = file.At(a + 12, 8);
            if (!next)
                return false;
            if (std::memcmp(next, "IDAT", 4) != 0) {
                a = PngEnd(file, a + 12, a + 20);
                break;
            }
            imageData = true;
            examined = 0;
        }
        ++a;
        ++examined;
        if (Stopped())
            return false;
    }

    SetFoundLength(entry, a);
    strCarvedTitle.clear();
    if (!created.isEmpty()) {
        strCarvedTitle = QLatin1Char('(') + QString::fromLatin1(created) + QLatin1Char(')');
        strCarvedTitle.replace(QLatin1Char(':'), QLatin1Char('-'));
        char* digits = reinterpret_cast<char*>(entry->reserved106);
        std::memset(digits, 0, 32);
        int n = 0;
        for (int i = 0; i < std::min(32, static_cast<int>(created.size())); ++i) {
            const char c = created[i];
            if (c != ':' && c != ' ' && c != '-')
                digits[n++] = c;
        }
    }
    strCarvedTitle += QString::fromLatin1(source);
    AppendDimensions(width, height, sector);
    return true;
}

bool RawFileSys::CheckBmp(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    CarvedFile file(*this, sector);
    const quint8* b = file.At(0, 38);
    if (!b || qFromLittleEndian<quint32>(b + 6) != 0)
        return false;
    const quint64 fileSize = qFromLittleEndian<quint32>(b + 2);
    const quint64 dataOffset = qFromLittleEndian<quint32>(b + 10);
    const quint32 headerSize = qFromLittleEndian<quint32>(b + 14);
    const quint64 imageSize = qFromLittleEndian<quint32>(b + 34);
    quint64 width = 0;
    quint64 height = 0;
    quint64 length = 0;
    if (headerSize == 12) {
        width = qFromLittleEndian<quint16>(b + 18);
        height = qFromLittleEndian<quint16>(b + 20);
        const quint64 bits = qFromLittleEndian<quint16>(b + 24);
        length = std::max(PixelDataEnd(dataOffset, width, height, bits), fileSize);
    } else {
        width = qFromLittleEndian<quint32>(b + 18);
        // A negative height is a top-down bitmap of that many rows.
        const qint32 rows = qFromLittleEndian<qint32>(b + (headerSize >= 40 || imageSize ? 22 : 20));
        height = static_cast<quint64>(std::llabs(static_cast<qint64>(rows)));
        if (imageSize != 0) {
            length = imageSize + dataOffset;
        } else {
            const quint64 bits = qFromLittleEndian<quint16>(b + (headerSize >= 40 ? 28 : 24));
            length = std::max(PixelDataEnd(dataOffset, height, bits, width), fileSize);
        }
    }
    if (length == 0 || length > kBmpMaxLength)
        return false;
    SetFoundLength(entry, length);
    AppendDimensions(width, height, sector);
    return true;
}

// A binary graymap or pixmap ("P5", "P6"): width, height and the largest
// sample value in decimal, with comments, then one white-space byte and the
// samples, one or two bytes each.
bool RawFileSys::CheckPnm(tagNTDIR* entry, quint64 sector)
{
    if (Stopped())
        return false;
    ClearCarvedEntry(entry);
    quint32 got = 0;
    const quint8* h = FileBytes(sector, 0, SectorSize(), &got);
    if (!h || got < 3 || h[0] != 'P' || (h[1] != '5' && h[1] != '6'))
        return false;
    const auto space = [](quint8 c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    quint64 fields[3] = {};
    quint32 p = 2;
    for (quint64& field : fields) {
        bool gap = false;
        while (p < got && (space(h[p]) || h[p] == '#')) {
            if (h[p] == '#') {
                while (p < got && h[p] != '\n')
                    ++p;
            }
            ++p;
            gap = true;
        }
        int digits = 0;
        for (; p < got && h[p] >= '0' && h[p] <= '9' && digits < 6; ++p, ++digits)
            field = field * 10 + (h[p] - '0');
        if (!gap || digits == 0 || p >= got || !space(h[p]))
            return false;
    }
    const quint64 width = fields[0];
    const quint64 height = fields[1];
    const quint64 maxValue = fields[2];
    if (width == 0 || height == 0 || maxValue == 0 || maxValue > 65535)
        return false;
    const quint64 channels = h[1] == '6' ? 3 : 1;
    entry->llSize = p + 1 + width * height * channels * (maxValue > 255 ? 2 : 1);
    return true;
}

// A PCX image: the header's window, planes and line width give the bytes the
// run-length data decodes to, and the data is walked until it has given them
// (a run byte C0 + n repeats the next byte n times). An 8-bit image of one
// plane may close with its 256-colour palette after the mark 0C.
bool RawFileSys::CheckPcx(tagNTDIR* entry, quint64 sector)
{
    if (Stopped())
        return false;
    ClearCarvedEntry(entry);
    quint32 got = 0;
    const quint8* h = FileBytes(sector, 0, kPcxHeader, &got);
    if (!h || got < kPcxHeader || h[0] != 0x0A || h[2] != 1 || h[64] != 0)
        return false;
    const quint32 version = h[1];
    const quint32 bits = h[3];
    const quint32 planes = h[65];
    const quint32 xMin = qFromLittleEndian<quint16>(h + 4);
    const quint32 yMin = qFromLittleEndian<quint16>(h + 6);
    const quint32 xMax = qFromLittleEndian<quint16>(h + 8);
    const quint32 yMax = qFromLittleEndian<quint16>(h + 10);
    const quint64 lineBytes = qFromLittleEndian<quint16>(h + 66);
    const bool sound = (version <= 5 && version != 1) && (bits == 1 || bits == 2 || bits == 4 || bits == 8) &&
                       planes >= 1 && planes <= 4 && xMax >= xMin && yMax >= yMin;
    if (!sound)
        return false;
    const quint64 rowBytes = ((xMax - xMin + 1ull) * bits + 7) / 8;
    // Lines are padded to an even length at most.
    if (lineBytes < rowBytes || lineBytes > rowBytes + 1)
        return false;
    const quint64 total = lineBytes * planes * (yMax - yMin + 1ull);
    if (total > kPcxMaxPixelBytes)
        return false;
    quint64 pos = kPcxHeader;
    for (quint64 decoded = 0; decoded < total;) {
        if (Stopped())
            return false;
        const quint8* b = FileBytes(sector, pos, kPcxChunk, &got);
        if (!b || got == 0)
            return false;
        quint32 i = 0;
        while (i < got && decoded < total) {
            if ((b[i] & 0xC0) != 0xC0) {
                ++decoded;
                ++i;
            } else if (i + 1 < got) {
                decoded += b[i] & 0x3F;
                i += 2;
            } else {
                break;
            }
        }
        // A run byte with nothing after it in the source.
        if (i == 0)
            return false;
        pos += i;
    }
    if (version == 5 && bits == 8 && planes == 1) {
        const quint8* mark = FileBytes(sector, pos, kPcxPalette, &got);
        if (mark && got == kPcxPalette && mark[0] == 0x0C)
            pos += kPcxPalette;
    }
    entry->llSize = pos;
    return true;
}

// A MNG stream: its chunks, each under its CRC, up to the MEND chunk.
bool RawFileSys::CheckMng(tagNTDIR* entry, quint64 sector)
{
    if (Stopped())
        return false;
    ClearCarvedEntry(entry);
    quint32 got = 0;
    const quint8* sig = FileBytes(sector, 0, 8, &got);
    if (!sig || got < 8 || std::memcmp(sig, "\x8AMNG\r\n\x1A\n", 8) != 0)
        return false;
    constexpr quint32 kPiece = 1u << 20;
    quint64 pos = 8;
    for (int chunks = 0; chunks < kMaxMngChunks && !Stopped(); ++chunks) {
        const quint8* h = FileBytes(sector, pos, 8, &got);
        if (!h || got < 8)
            return false;
        const quint32 length = qFromBigEndian<quint32>(h);
        const bool end = std::memcmp(h + 4, "MEND", 4) == 0;
        if (length > 0x7FFFFFFFu)
            return false;
        uLong crc = crc32(0, h + 4, 4);
        // A chunk may claim 2 GiB: a stop must not wait for its sum.
        for (quint64 at = pos + 8; at < pos + 8 + length && !Stopped();) {
            const quint8* piece = FileBytes(sector, at, static_cast<quint32>(std::min<quint64>(kPiece, pos + 8 + length - at)), &got);
            if (!piece || got == 0)
                return false;
            crc = crc32(crc, piece, got);
            at += got;
        }
        const quint8* stored = FileBytes(sector, pos + 8 + length, 4, &got);
        if (!stored || got < 4 || qFromBigEndian<quint32>(stored) != crc)
            return false;
        pos += 12ull + length;
        if (end) {
            entry->llSize = pos;
            return true;
        }
    }
    return false;
}
