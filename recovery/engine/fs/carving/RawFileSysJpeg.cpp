#include "recovery/engine/fs/carving/RawFileSys.h"

#include "recovery/engine/results/tagNTDIR.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The end-of-image search gives up this far after the start of scan.
constexpr quint64 kJpegSearchCap = 31457280;
constexpr quint32 kSearchWindow = 1u << 20;
constexpr int kMaxTextBytes = 255;
constexpr int kMaxDateBytes = 128;

bool StartsWith(const quint8* b, quint64 at, quint64 held, std::initializer_list<quint8> bytes)
{
    if (at + bytes.size() > held)
        return false;
    return std::equal(bytes.begin(), bytes.end(), b + at);
}

bool OneOf(quint8 b, std::initializer_list<quint8> set)
{
    return std::find(set.begin(), set.end(), b) != set.end();
}

bool IsSegmentMarker(quint8 m)
{
    switch (m) {
    case 0xE0: case 0xFE: case 0xE2: case 0xEC: case 0xEE: case 0xE4: case 0xE3: case 0xE5:
    case 0xE6: case 0xE7: case 0xE8: case 0xE9: case 0xDB: case 0xC4: case 0xDD: case 0xE1:
        return true;
    default:
        return false;
    }
}

struct ExifTexts {
    QByteArray date;
    QByteArray text;
};

// Embedded JPEGs of the Exif segment: the first into 48/52, the next into 56/60.
void FindEmbeddedImages(const std::vector<quint8>& buf, quint64 from, quint64 end,
                        const std::atomic<quint8>& stop, tagNTDIR* entry)
{
    bool second = false;
    for (quint64 i = from; i < end && i + 3 < buf.size() && !stop.load(); ++i) {
        const quint8* b = buf.data() + i;
        quint32& offset = second ? entry->dwImage2Offset : entry->dwImage1Offset;
        quint32& length = second ? entry->dwImage2Length : entry->dwImage1Length;
        if (b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) {
            offset = static_cast<quint32>(i);
        } else if (b[0] == 0xFF && b[1] == 0xD9 && offset != 0) {
            length = static_cast<quint32>(i - offset + 2);
            second = true;
        }
    }
}

// The date and the texts of the first image file directory at dir.
ExifTexts ReadFirstDirectory(std::vector<quint8>& buf, quint64 tiff, int order,
                             const std::atomic<quint8>& stop)
{
    ExifTexts out;
    const quint64 dir = tiff + 8;
    const quint64 held = buf.size();
    if (dir + 2 >= held)
        return out;
    char text[kMaxTextBytes + 1] = {};
    const quint32 count = static_cast<quint16>(RawFileSys::ReadUInt16(buf.data() + dir, order));
    if (count == 0 || stop.load() || dir + 6 >= held)
        return out;
    quint64 size = 0;
    quint64 total = 0;
    for (quint32 k = 0; k < count && !stop.load(); ++k) {
        const quint64 e = dir + 2 + 12ull * k;
        if (e + 12 > held)
            break;
        const quint8* f = buf.data() + e;
        const quint64 n = RawFileSys::ReadUInt32(f + 4, order);
        switch (static_cast<quint16>(RawFileSys::ReadUInt16(f + 2, order))) {
        case 1: case 2: case 6: case 7: size = n; break;
        case 3: case 8: size = n * 2; break;
        case 4: case 9: case 11: size = n * 4; break;
        case 5: case 10: case 12: size = n * 8; break;
        default: break;
        }
        const quint64 v = RawFileSys::ReadUInt32(f + 8, order);
        if (v <= tiff || v >= held)
            continue;
        const quint64 a = tiff + v;
        if (a + size >= held || total + size > kMaxTextBytes)
            break;
        if (size > 4) {
            quint8* value = buf.data() + a;
            int colons = 0;
            int nuls = 0;
            for (quint64 i = 0; i < size; ++i) {
                if (value[i] == ':') {
                    value[i] = '-';
                    ++colons;
                } else if (value[i] == 0) {
                    ++nuls;
                }
            }
            if (nuls < 2 && colons >= 4) {
                if (size < kMaxDateBytes)
                    out.date = QByteArray(reinterpret_cast<const char*>(value), static_cast<int>(size));
            } else if (nuls < 2) {
                for (quint64 i = 0; i < size; ++i)
                    text[total + i] = value[i] ? static_cast<char>(value[i]) : ' ';
            }
        }
        total += size;
    }
    out.date = out.date.left(out.date.indexOf('\0') < 0 ? out.date.size() : out.date.indexOf('\0'));
    out.text = QByteArray(text);
    return out;
}

} // namespace

namespace {

// The identifiers that open the application segments a file may start with.
bool FirstSegmentIdentified(const quint8* head, quint64 held)
{
    static const struct {
        quint8 marker;
        const char* id;
    } kIds[] = {{0xE0, "JFIF"}, {0xE0, "JFXX"},      {0xE1, "Exif"},  {0xE1, "http://ns.adobe.com/"},
                {0xE2, "ICC_PROFILE"}, {0xE2, "MPF"}, {0xEC, "Ducky"}, {0xED, "Photoshop 3.0"}, {0xEE, "Adobe"}};
    for (const auto& k : kIds) {
        const size_t n = std::strlen(k.id);
        if (held >= 6 + n && head[3] == k.marker && std::memcmp(head + 6, k.id, n) == 0)
            return true;
    }
    return false;
}

} // namespace

bool RawFileSys::CheckJpeg(tagNTDIR* entry, quint64 sector, quint8* skip)
{
    if (Stopped())
        return false;
    ClearCarvedEntry(entry);
    entry->llSize = kJpegSearchCap;
    const quint32 sect = SectorSize();
    quint32 got = 0;
    const quint8* first = FileBytes(sector, 0, 2 * sect, &got);
    if (got == 0)
        return false;
    const std::vector<quint8> head(first, first + got);
    const quint64 held = head.size();

    bool accepted = false;
    bool exifFollows = false;
    quint64 p = 0;
    const bool exifFirst = StartsWith(head.data(), 0, held, {0xFF, 0xD8, 0xFF, 0xE1});
    if (held >= 6 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF &&
        OneOf(head[3], {0xE0, 0xFE, 0xE2, 0xEC, 0xED, 0xEE})) {
        accepted = true;
        const quint64 length = static_cast<quint16>(ReadUInt16(head.data() + 4, 1));
        p = length + 4;
        exifFollows = length + 8 < held && (StartsWith(head.data(), p, held, {0xFF, 0xE1}) ||
                                            StartsWith(head.data(), p, held, {0xFF, 0xD8, 0xFF, 0xE1}));
    } else if (held >= 4 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF &&
               OneOf(head[3], {0xDB, 0xC0, 0xC2, 0xC4})) {
        // Many cameras and encoders start with the tables or the frame header.
        accepted = true;
        p = 2;
    }

    ExifTexts texts;
    quint64 width = 0;
    quint64 height = 0;
    bool walk = true;
    // A start of image and one marker byte alone say too little: the first
    // segment must carry its kind's identifier, or the walk reach image data.
    bool chained = false;
    const bool identified = FirstSegmentIdentified(head.data(), held);
    if (exifFirst || exifFollows) {
        if (StartsWith(head.data(), p, held, {0xFF, 0xE1}))
            p += 2;
        else if (StartsWith(head.data(), p, held, {0xFF, 0xD8, 0xFF, 0xE1}))
            p += 4;
        quint64 end = p;
        if (p + 2 < held)
            end = p + static_cast<quint16>(ReadUInt16(head.data() + p, 1));
        const quint64 wanted = (end + sect - 1) / sect * sect;
        const quint8* exif = wanted ? FileBytes(sector, 0, static_cast<quint32>(wanted), &got) : nullptr;
        if (!exif || got == 0) {
            walk = false;
        } else {
            std::vector<quint8> buf(exif, exif + got);
            FindEmbeddedImages(buf, p + 2, end + 2, m_stop, entry);
            const quint64 tiff = p + 8;
            int order = 0;
            if (StartsWith(buf.data(), tiff, buf.size(), {0x4D, 0x4D, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x08}))
                order = 1;
            texts = ReadFirstDirectory(buf, tiff, order, m_stop);
            accepted = true;
        }
        p = end;
    }

    while (walk && !Stopped()) {
        const quint64 base = p - p % sect;
        const quint64 o = p % sect;
        const quint8* b = FileBytes(sector, base, 2 * sect, &got);
        if (!b || got < o + 2)
            break;
        if (b[o] != 0xFF) {
            p += 1;
            break;
        }
        const quint8 marker = b[o + 1];
        const bool frame = marker == 0xC0 || marker == 0xC2 || marker == 0xC3;
        if (IsSegmentMarker(marker) || frame || marker == 0xED) {
            if (got < o + 4)
                break;
            const quint64 length = static_cast<quint16>(ReadUInt16(b + o + 2, 1));
            if (frame && got >= o + 9) {
                height = static_cast<quint16>(ReadUInt16(b + o + 5, 1));
                width = static_cast<quint16>(ReadUInt16(b + o + 7, 1));
            }
            p += 2 + length;
            if (marker != 0xED)
                continue;
            // A Photoshop segment may carry a preview JPEG.
            const quint64 last = o + 3 + length;
            const quint32 span = static_cast<quint32>((last + 1 + sect - 1) / sect * sect);
            const quint8* seg = FileBytes(sector, base, span, &got);
            if (!seg || got == 0)
                break;
            for (quint64 k = o + 2; k <= last && k + 1 < got; ++k) {
                if (seg[k] == 0xFF && seg[k + 1] == 0xD8 && k + 2 < got && seg[k + 2] == 0xFF) {
                    entry->dwImage2Offset = static_cast<quint32>(base + k);
                } else if (seg[k] == 0xFF && seg[k + 1] == 0xD9) {
                    if (entry->dwImage2Offset != 0)
                        entry->dwImage2Length = static_cast<quint32>(base + k - entry->dwImage2Offset + 2);
                    break;
                }
            }
            continue;
        }
        if (marker != 0xDA) {
            p += 1;
            break;
        }
        p += 2;
        chained = true;
        // The end-of-image search: every byte pair after the start of scan once.
        const quint64 limit = p + entry->llSize;
        quint64 q = p;
        bool found = false;
        while (q < limit && !Stopped()) {
            const quint32 want = static_cast<quint32>(std::min<quint64>(kSearchWindow, limit - q) + 1);
            const quint8* w = FileBytes(sector, q, want, &got);
            if (!w || got < 2)
                break;
            const quint32 pairs = got - 1;
            const quint8* at = w;
            const quint8* stopAt = w + pairs;
            while (at < stopAt && (at = static_cast<const quint8*>(std::memchr(at, 0xFF, stopAt - at)))) {
                if (at[1] == 0xD9)
                    break;
                ++at;
            }
            if (at && at < stopAt) {
                p = q + (at - w) + 2;
                found = true;
                break;
            }
            q += pairs;
        }
        if (found) {
            accepted = true;
            break;
        }
        p = q;
    }

    if (!accepted || !(identified || chained))
        return false;
    entry->llSize = p;
    if (entry->dwImage1Length == 0)
        entry->dwImage1Length = static_cast<quint32>(p);
    *skip = 1;

    strCarvedTitle.clear();
    if (!texts.date.isEmpty()) {
        strCarvedTitle = QLatin1Char('(') + QString::fromLatin1(texts.date) + QLatin1Char(')');
        strCarvedTitle.replace(QLatin1Char(':'), QLatin1Char('-'));
        char* digits = reinterpret_cast<char*>(entry->reserved106);
        std::memset(digits, 0, 32);
        int n = 0;
        for (int i = 0; i < std::min(32, static_cast<int>(texts.date.size())); ++i) {
            const char c = texts.date[i];
            if (c != ':' && c != ' ' && c != '-')
                digits[n++] = c;
        }
    }
    if (!texts.text.isEmpty())
        strCarvedTitle += QString::fromLatin1(texts.text);
    AppendDimensions(width, height, sector);
    return true;
}
