#include "recovery/engine/fs/carving/RawFileSys.h"

#include "recovery/engine/results/tagNTDIR.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// Frame headers are read as one big-endian word.
quint32 MpegVersion(quint32 h) { return (h >> 19) & 3; }          // 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1
quint32 MpegLayer(quint32 h) { return (h >> 17) & 3; }            // 1 Layer III, 2 Layer II, 3 Layer I
quint32 MpegBitrateIndex(quint32 h) { return (h >> 12) & 15; }
quint32 MpegSampleRateIndex(quint32 h) { return (h >> 10) & 3; }
quint32 MpegPadding(quint32 h) { return (h >> 9) & 1; }
quint32 MpegEmphasis(quint32 h) { return h & 3; }
bool MpegMono(quint32 h) { return ((h >> 6) & 3) == 3; }

quint32 MpegSampleRate(quint32 h)
{
    static const quint32 rates[4][3] = {
        {11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    const quint32 index = MpegSampleRateIndex(h);
    return index < 3 ? rates[MpegVersion(h)][index] : 0;
}

// kbit/s; MPEG-2.5 shares the MPEG-2 rows.
quint32 MpegBitrate(quint32 h)
{
    static const quint16 rates[5][16] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},   // MPEG-1 Layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},      // MPEG-1 Layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},       // MPEG-1 Layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},      // MPEG-2 Layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};          // MPEG-2 Layers II, III
    const quint32 layer = MpegLayer(h);
    if (layer == 0)
        return 0;
    const bool mpeg1 = MpegVersion(h) & 1;
    const int row = mpeg1 ? static_cast<int>(3 - layer) : (layer == 3 ? 3 : 4);
    return rates[row][MpegBitrateIndex(h)];
}

bool IsValidMpegHeader(quint32 h)
{
    return (h >> 21) == 0x7FF && MpegVersion(h) != 1 && MpegLayer(h) != 0 && MpegBitrateIndex(h) != 0 &&
           MpegBitrateIndex(h) != 15 && MpegSampleRateIndex(h) != 3 && MpegEmphasis(h) != 2;
}

// Bytes of the frame the header starts: Layer I counts in four-byte slots,
// and MPEG-2 and 2.5 Layer III frames carry half the samples of MPEG-1 ones.
quint32 MpegFrameLength(quint32 h)
{
    const quint64 rate = MpegSampleRate(h);
    if (rate == 0)
        return 0;
    const quint64 bits = MpegBitrate(h) * 1000ull;
    const quint32 padding = MpegPadding(h);
    if (MpegLayer(h) == 3)
        return static_cast<quint32>((12 * bits / rate + padding) * 4);
    const quint64 perFrame = (MpegLayer(h) == 1 && !(MpegVersion(h) & 1)) ? 72 : 144;
    return static_cast<quint32>(perFrame * bits / rate + padding);
}

// The four fields whose change between frames marks another stream.
struct FrameFormat {
    quint32 version = 0, layer = 0, sampleRateIndex = 0;
    bool mono = false;
    bool operator==(const FrameFormat& o) const
    {
        return version == o.version && layer == o.layer && sampleRateIndex == o.sampleRateIndex && mono == o.mono;
    }
};

constexpr quint32 kApeCountedBytes = 486;
constexpr quint32 kApeTitleSearch = 480;
constexpr quint32 kId3v1Bytes = 128;
constexpr quint32 kTitleBytes = 128;
constexpr quint32 kMaxApeBytes = 16u << 20;
constexpr quint64 kMp3Window = 8388608;      // the first header is sought this far at most
constexpr quint32 kAdtsHeader = 7;
constexpr int kMinAdtsFrames = 3;
constexpr int kMaxAdtsFrames = 1 << 24;

// An ADTS frame header: the sync bits, layer 0, a sample-rate index of the
// table (0 to 12), and a frame length that holds at least its header.
quint32 AdtsFrameLength(const quint8* b)
{
    if (b[0] != 0xFF || (b[1] & 0xF6) != 0xF0 || ((b[2] >> 2) & 0x0F) > 12)
        return 0;
    const quint32 length = ((b[3] & 3u) << 11) | (b[4] << 3) | (b[5] >> 5);
    const quint32 header = (b[1] & 1) != 0 ? kAdtsHeader : kAdtsHeader + 2;
    return length >= header ? length : 0;
}

// The fields every frame of one stream repeats: MPEG version, checksum flag,
// profile, sample rate and channel configuration.
bool SameAdtsStream(const quint8* a, const quint8* b)
{
    return a[1] == b[1] && (a[2] & 0xFD) == (b[2] & 0xFD) && (a[3] & 0xC0) == (b[3] & 0xC0);
}

} // namespace

quint64 RawFileSys::Mp3TrailingTags(quint64 sector, quint64 pos)
{
    const quint64 start = pos;
    while (!Stopped()) {
        quint32 got = 0;
        const quint8* t = FileBytes(sector, pos, kApeCountedBytes + kTitleBytes, &got);
        if (t && got >= 32 && std::memcmp(t, "APETAG", 6) == 0) {
            const quint32 n = std::min(got, 6 + kApeTitleSearch);
            for (quint32 k = 6; k + 5 <= n; ++k) {
                if (std::memcmp(t + k, "title", 5) == 0 || std::memcmp(t + k, "TITLE", 5) == 0 ||
                    std::memcmp(t + k, "Title", 5) == 0) {
                    if (k + 6 < got)
                        strCarvedTitle = TextUpToNul(t + k + 6, std::min(kTitleBytes, got - k - 6));
                    break;
                }
            }
            // The tag's own size: its items and footer, and the header it starts with.
            const quint32 size = qFromLittleEndian<quint32>(t + 12);
            pos += size >= 32 && size <= kMaxApeBytes ? size + 32ull : kApeCountedBytes;
        } else if (t && got >= kId3v1Bytes && std::memcmp(t, "TAG", 3) == 0) {
            strCarvedTitle = TextUpToNul(t + 3, kId3v1Bytes - 3);
            pos += kId3v1Bytes;
        } else {
            break;
        }
    }
    return pos - start;
}

bool RawFileSys::CheckMp3Frames(tagNTDIR* entry, quint64 sector, quint8* skip)
{
    ClearCarvedEntry(entry);
    strCarvedTitle.clear();
    CarvedFile file(*this, sector);
    quint64 pos = 0;
    quint32 frames = 0;
    for (;;) {
        const quint8* b = file.At(pos, 4);
        if (!b)
            break;
        const quint32 header = qFromBigEndian<quint32>(b);
        const quint32 length = IsValidMpegHeader(header) ? MpegFrameLength(header) : 0;
        if (length == 0)
            break;
        ++frames;
        pos += length;
    }
    if (frames <= 2)
        return false;
    pos += Mp3TrailingTags(sector, pos);
    AppendSector(sector);
    entry->llSize = pos;
    *skip = 1;
    return true;
}

bool RawFileSys::CheckMp3Tagged(tagNTDIR* entry, quint64 sector, quint8* skip)
{
    ClearCarvedEntry(entry);
    strCarvedTitle.clear();
    CarvedFile file(*this, sector);
    const quint8* h = file.At(0, 10);
    if (!h)
        return false;

    // p walks the bytes; t is the length established so far (p less the junk
    // met since the last frame).
    quint64 t = 0;
    if (std::memcmp(h, "ID3", 3) == 0)
        t = ((h[6] & 0x7Fu) << 21 | (h[7] & 0x7Fu) << 14 | (h[8] & 0x7Fu) << 7 | (h[9] & 0x7Fu)) + 10ull;
    // A stream that opens with a 128-byte ID3v1 tag has its first frame right
    // after it: three letters alone say too little to search further.
    const bool afterTag = std::memcmp(h, "TAG", 3) == 0;
    if (afterTag)
        t = kId3v1Bytes;
    quint64 p = t;
    bool synced = false;
    quint32 bitrateIndex = 0;
    quint32 frames = 0;
    bool mismatch = false;
    bool measured = false;
    quint64 lastEnd = 0;
    quint64 bitsPerSecond = 0;
    FrameFormat previous;

    // MPEG-2 frames without a checksum (FF F3) start streams as well.
    const auto isSync = [](const quint8* b) {
        return b[0] == 0xFF && (b[1] == 0xFA || b[1] == 0xFB || b[1] == 0xF2 || b[1] == 0xF3);
    };
    while (!Stopped()) {
        const quint8* b = file.At(p, 4);
        if (!b)
            break;
        if (!synced && isSync(b)) {
            synced = true;
            bitrateIndex = b[2] >> 4;
        }
        const bool sync = isSync(b);
        // Right at the end of a measured frame the next one may change its bit
        // rate (VBR); a header met after junk must keep the stream's rate.
        const bool chained = measured && p == lastEnd;
        bool header = sync && (chained || (b[2] >> 4) == bitrateIndex);
        if (!header && b[1] == 0xFF && (b[2] == 0xFB || b[2] == 0xFA) && (b[3] >> 4) == bitrateIndex) {
            if (!file.At(p + 1, 4))
                break;
            ++p;
            ++t;
            header = true;
        }
        if (!header) {
            if (afterTag && !measured)
                break;
            if (!measured && p - t >= kMp3Window)
                break;
            if (measured && p - lastEnd > SectorSize() + lastEnd % SectorSize())
                break;
            ++p;
            continue;
        }
        b = file.At(p, 4);
        const quint32 word = qFromBigEndian<quint32>(b);
        bitrateIndex = MpegBitrateIndex(word);
        FrameFormat format;
        format.version = MpegVersion(word);
        format.layer = MpegLayer(word);
        format.sampleRateIndex = MpegSampleRateIndex(word);
        format.mono = MpegMono(word);
        if (format.version == 1 || bitrateIndex == 0 || bitrateIndex == 15 || format.sampleRateIndex == 3 ||
            format.layer != 1) {
            mismatch = false;
            break;
        }
        if (frames == 0) {
            frames = 1;
            mismatch = false;
        } else if (format == previous) {
            ++frames;
            mismatch = false;
        } else {
            mismatch = true;
        }
        if (format.version == 3) {
            const quint8* xing = file.At(p + (format.mono ? 21 : 36), 16);
            if (xing && std::memcmp(xing, "Xing", 4) == 0) {
                const quint64 size = qFromBigEndian<quint32>(xing + 12);
                t = p + size;
                t += Mp3TrailingTags(sector, t);
                ++frames;
                *skip = 0;
                break;
            }
        }
        const quint32 length = MpegFrameLength(word);
        if (length == 0)
            break;
        t = p + length;
        p = t;
        lastEnd = t;
        measured = true;
        bitsPerSecond = MpegBitrate(word) * 1000ull;
        *skip = 1;
        previous = format;
        const quint64 tags = Mp3TrailingTags(sector, t);
        if (tags != 0) {
            t += tags;
            break;
        }
    }

    if (frames == 0)
        return false;
    const quint64 length = mismatch ? t - 1 : t;
    entry->llSize = length;
    QString duration;
    if (length != 0 && bitsPerSecond != 0)
        duration = FormatDuration(static_cast<quint32>(std::min<quint64>(length * 8 / bitsPerSecond, UINT32_MAX)))
                       .replace(QLatin1Char(':'), QLatin1Char('-'));
    if (!strCarvedTitle.isEmpty() && !duration.isEmpty())
        strCarvedTitle += QLatin1Char('-');
    strCarvedTitle += duration;
    if (strCarvedTitle.isEmpty())
        strCarvedTitle = QString::number(sector);
    else
        AppendSector(sector);
    return true;
}

// An ADTS stream, MPEG-2 or MPEG-4: frames followed by their own lengths
// while each repeats the first one's stream fields; the file ends after the
// last such frame.
bool RawFileSys::CheckAac(tagNTDIR* entry, quint64 sector, quint8* skip)
{
    ClearCarvedEntry(entry);
    if (Stopped())
        return false;
    quint32 got = 0;
    const quint8* h = FileBytes(sector, 0, kAdtsHeader, &got);
    if (!h || got < kAdtsHeader || AdtsFrameLength(h) == 0)
        return false;
    quint8 first[kAdtsHeader];
    std::memcpy(first, h, kAdtsHeader);
    quint64 pos = 0;
    int frames = 0;
    for (; frames < kMaxAdtsFrames && !Stopped(); ++frames) {
        const quint8* b = FileBytes(sector, pos, kAdtsHeader, &got);
        if (!b || got < kAdtsHeader || !SameAdtsStream(first, b))
            break;
        const quint32 length = AdtsFrameLength(b);
        if (length == 0)
            break;
        pos += length;
    }
    if (frames < kMinAdtsFrames)
        return false;
    entry->llSize = pos;
    *skip = 1;
    return true;
}
