/*
 * Recognises audio containers (WAV, AIFF, Ogg, AU, MIDI, RealAudio) that begin at a given sector
 * and works out how many bytes they take up. A check clears the entry, tests the signature and, on
 * a match, stores the length in llSize; the length comes from the header's size fields, or for Ogg
 * and MIDI from walking the pages or tracks. Titles found on the way go to strCarvedTitle, a
 * member shared between checks, so it is cleared before a new search. Bytes are read through a
 * moving window, so values are taken out of one read before the next is made.
 */
#include "recovery/engine/fs/carving/RawFileSys.h"

#include "recovery/engine/results/tagNTDIR.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr quint32 kWavTitleBytes = 256;
constexpr int kMaxWavChunks = 4096;
constexpr quint32 kMidiNameBytes = 128;
constexpr quint32 kAiffNoticeBytes = 23;
constexpr quint32 kAiffDateBytes = 20;
constexpr quint32 kOggTitleBytes = 128;
constexpr quint32 kOggMaxVendor = 4096;
constexpr quint32 kOggMaxComments = 1024;
// Page flags: the first and the last page of a logical stream.
constexpr quint8 kOggFirstPage = 0x02;
constexpr quint8 kOggLastPage = 0x04;

// Compares as many bytes as text has before its NUL, so the caller must have at least that many
// readable. A mark with a zero byte inside it would be compared only up to that byte.
bool Is(const quint8* bytes, const char* text)
{
    return std::memcmp(bytes, text, std::strlen(text)) == 0;
}

// The identification packet of an audio codec carried in Ogg: Vorbis, Speex,
// Opus or FLAC (8 bytes).
bool IsOggAudio(const quint8* packet)
{
    // The FLAC mark is written as two literals because F is a hex digit: in one literal the escape
    // would run on into the name.
    return Is(packet, "\x01vorbis") || Is(packet, "Speex   ") || Is(packet, "OpusHead") || Is(packet, "\x7F" "FLAC");
}

// The page's CRC: polynomial 04C11DB7 taken most significant bit first, from
// 0, over the page with its own CRC field as zeros.
quint32 OggPageCrc(const quint8* page, quint32 n)
{
    // Built once, on the first call, and shared by later ones; entry i is the remainder left by
    // byte i when it stands in the top eight bits.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 r = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    quint32 crc = 0;
    for (quint32 i = 0; i < n; ++i) {
        // Bytes 22 to 25 are the stored CRC. They still pass through the register, as zeros,
        // because leaving them out would give another result.
        const quint8 b = (i >= 22 && i < 26) ? 0 : page[i];
        crc = (crc << 8) ^ table[((crc >> 24) ^ b) & 0xFF];
    }
    return crc;
}

// yyyy:mm:dd from the first run of eight digits in an encoder's vendor text,
// which older encoders end with and newer ones follow with a release name.
QString VendorDate(const QByteArray& vendor)
{
    int run = 0;
    for (int i = 0; i < vendor.size(); ++i) {
        run = (vendor[i] >= '0' && vendor[i] <= '9') ? run + 1 : 0;
        // The run must be exactly eight long. With nine digits the test fails at the eighth
        // because a digit follows, and the count then moves past 8. For "Xiph.Org libVorbis I
        // 20020717" the run ends at i = 28, so mid(21, 8) gives 2002:07:17.
        if (run == 8 && (i + 1 == vendor.size() || vendor[i + 1] < '0' || vendor[i + 1] > '9')) {
            const QByteArray d = vendor.mid(i - 7, 8);
            return QString::fromLatin1(d.left(4) + ':' + d.mid(4, 2) + ':' + d.mid(6, 2));
        }
    }
    return QString();
}

} // namespace

// The length comes from the RIFF header alone. The chunk walk only looks for a title, so a walk
// that breaks off early neither shortens nor rejects the file.
bool RawFileSys::CheckWav(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    CarvedFile file(*this, sector);
    const quint8* h = file.At(0, 32);
    if (!h || !Is(h, "RIFF") || !Is(h + 8, "WAVE") || !Is(h + 12, "fmt "))
        return false;
    const quint64 fmtLength = qFromLittleEndian<quint32>(h + 16);
    // Bounds the format chunk so that the chunk after it starts near the front of the file: with
    // 512-byte sectors a length of 999 passes and 1000 is refused.
    if (fmtLength + 24 >= 2ull * SectorSize())
        return false;
    // The RIFF size leaves out its own 8-byte header. The sum is made in 64 bits, so a size close
    // to 4 GiB does not wrap to a tiny one.
    const quint64 size = qFromLittleEndian<quint32>(h + 4) + 8ull;
    const quint32 byteRate = qFromLittleEndian<quint32>(h + 28);
    // Whole seconds, reckoned from the full file size with headers: 1764044 bytes at 176400 a
    // second give 10. A byte rate of zero yields no duration instead of a division by zero.
    const QString duration = byteRate ? FormatDuration(static_cast<quint32>(size / byteRate)) : QString();

    strCarvedTitle.clear();
    const auto text = [&](quint64 at, quint32 length) {
        quint32 got = 0;
        const quint8* t = FileBytes(sector, at, std::min(length, kWavTitleBytes), &got);
        return t ? TextUpToNul(t, got) : QString();
    };
    // Skips the 12-byte RIFF header, the 8-byte chunk header and the format data: a 16-byte format
    // puts the next chunk at 36.
    quint64 pos = fmtLength + 20;
    for (int n = 0; n < kMaxWavChunks && pos < size && !Stopped(); ++n) {
        const quint8* c = file.At(pos, 12);
        if (!c)
            break;
        const quint64 length = qFromLittleEndian<quint32>(c + 4);
        // Compressed audio carries a "fact" chunk: it is stepped over like the samples.
        if (Is(c, "data") || Is(c, "smpl") || Is(c, "fact") || (Is(c, "LIST") && !Is(c + 8, "INFO"))) {
            pos += length + 8;
            continue;
        }
        if (!Is(c, "LIST"))
            break;
        // The first INFO entry follows the 8-byte LIST header and the 4-byte list type; its text
        // starts 8 bytes later, at pos + 20.
        const quint8* first = file.At(pos + 12, 8);
        if (!first)
            break;
        const quint32 firstLength = qFromLittleEndian<quint32>(first + 4);
        // Unless the first entry is the artist, its text becomes the title whatever its id is.
        if (!Is(first, "IART")) {
            strCarvedTitle = text(pos + 20, firstLength);
            break;
        }
        const QString artist = text(pos + 20, firstLength);
        // Entries are padded to an even length.
        const quint64 next = pos + 20 + firstLength + (firstLength & 1);
        const quint8* product = file.At(next, 8);
        // A product name right behind the artist wins over it; otherwise the artist serves as the
        // title.
        strCarvedTitle = product && Is(product, "IPRD") ? text(next + 8, qFromLittleEndian<quint32>(product + 4))
                                                        : artist;
        break;
    }
    if (!duration.isEmpty())
        strCarvedTitle += QString(duration).replace(QLatin1Char(':'), QLatin1Char('-'));
    AppendSector(sector);
    entry->llSize = size;
    return true;
}

// Scans the first two sectors at even offsets instead of going from chunk to chunk, so the marks
// are found without relying on chunk lengths. The file length is taken from the FORM header,
// wherever the AIFF or AIFC mark turns up.
bool RawFileSys::CheckAiff(tagNTDIR* entry, quint64 sector, quint8* skip)
{
    ClearCarvedEntry(entry);
    quint32 got = 0;
    const quint8* b = FileBytes(sector, 0, 2 * SectorSize(), &got);
    if (!b || got <= 12 || !Is(b, "FORM") || Stopped())
        return false;
    // A copy of its own keeps b valid for the whole scan, whatever becomes of the buffer behind
    // FileBytes.
    const QByteArray buffer(reinterpret_cast<const char*>(b), static_cast<int>(got));
    b = reinterpret_cast<const quint8*>(buffer.constData());

    strCarvedTitle.clear();
    bool accepted = false;
    quint64 length = 0;
    QString date;
    for (quint32 c = 8; c + 8 <= got && !Stopped(); c += 2) {
        if (Is(b + c, "AIFF") || Is(b + c, "AIFC")) {
            accepted = true;
            length = qFromBigEndian<quint32>(b + 4) + 8ull;
        } else if (Is(b + c, "ANNO")) {
            // The date field ends at c + 38, so this bound keeps its 20 bytes inside the buffer.
            if (c + 40 < got) {
                date = TextUpToNul(b + c + 18, kAiffDateBytes);
                date.replace(QLatin1Char('-'), QLatin1Char(':'));
            }
        } else if (Is(b + c, "(c) ")) {
            const quint32 size = qFromBigEndian<quint32>(b + c + 4);
            // A notice of this size ends the whole scan, not just this step; a title or date met
            // earlier is kept.
            if (size == 5)
                break;
            // The loop condition guarantees c + 8 <= got, so the last term cannot go below zero.
            // It keeps the text inside the buffer when the stated size is larger than what was
            // read.
            const quint32 n = std::min({size, kAiffNoticeBytes, got - c - 8});
            strCarvedTitle = TextUpToNul(b + c + 8, n);
        }
    }
    if (!accepted)
        return false;
    entry->llSize = length;
    *skip = 1;
    if (!date.isEmpty())
        ApplyDate(&strCarvedTitle, date, entry);
    return true;
}

// Tests only the codec mark of the first packet here. The page signature and CRC are left to
// WalkOggPages, which returns 0 if the first page fails them, and that becomes a refusal.
bool RawFileSys::CheckOgg(tagNTDIR* entry, quint64 sector, quint8* skip)
{
    ClearCarvedEntry(entry);
    CarvedFile file(*this, sector);
    const quint8* first = file.At(0, 27);
    // Byte 26 holds the number of lacing bytes that follow the 27-byte header, so the packet
    // begins right after them.
    const quint8* id = first ? file.At(27 + first[26], 8) : nullptr;
    if (!id || !IsOggAudio(id))
        return false;
    // A video stream in the same file belongs to the video validator.
    if (OggSecondStreamIsTheora(file))
        return false;

    const quint64 length = WalkOggPages(entry, sector);
    if (length != 0)
        *skip = 1;
    return length != 0;
}

// Looks only at the page straight after the first one, where a second stream has to announce
// itself with a first-page flag of its own.
bool RawFileSys::OggSecondStreamIsTheora(CarvedFile& file)
{
    const quint8* first = file.At(0, 27);
    // Each read may move the file's window: the count is taken first.
    const quint32 segments = first ? first[26] : 0;
    const quint8* lacing = first ? file.At(27, segments) : nullptr;
    if (!lacing)
        return false;
    // The first page is its header, its lacing bytes and the sum of their values: one segment of
    // 30 bytes puts the second page at 27 + 1 + 30 = 58.
    quint64 second = 27ull + segments;
    for (quint32 i = 0; i < segments; ++i)
        second += lacing[i];
    const quint8* page = file.At(second, 27);
    const quint8* packet = page && Is(page, "OggS") && (page[5] & kOggFirstPage) ? file.At(second + 27 + page[26], 7)
                                                                                  : nullptr;
    return packet && Is(packet, "\x80theora");
}

// Pages are followed while each is whole under its CRC and belongs to a
// stream its group began; the file ends where every stream has had its last
// page, unless a further group of streams follows at once (a chained file).
quint64 RawFileSys::WalkOggPages(tagNTDIR* entry, quint64 sector)
{
    // The title is cleared before any page is read, so a failed walk leaves no title of an earlier
    // file behind.
    strCarvedTitle.clear();
    CarvedFile file(*this, sector);
    bool titled = false;
    QString date;
    // Serials of streams that have begun and not yet ended.
    std::vector<quint32> open;
    quint64 t = 0;
    while (!Stopped()) {
        const quint8* header = file.At(t, 27);
        if (!header || !Is(header, "OggS") || header[4] != 0)
            break;
        const quint32 segments = header[26];
        const quint8* lacing = file.At(t + 27, segments);
        if (segments && !lacing)
            break;
        // At most 255 segments of 255 bytes, so body cannot exceed 65025 and a whole page 65307.
        quint32 body = 0;
        for (quint32 i = 0; i < segments; ++i)
            body += lacing[i];
        const quint8* page = file.At(t, 27 + segments + body);
        if (!page || OggPageCrc(page, 27 + segments + body) != qFromLittleEndian<quint32>(page + 22))
            break;
        const quint8 flags = page[5];
        const quint32 serial = qFromLittleEndian<quint32>(page + 14);
        const auto stream = std::find(open.begin(), open.end(), serial);
        // A first page must bring a serial that is not open, and any other page one that is. When
        // all streams have ended the list is empty, so only a new first page can carry the walk
        // on.
        if ((flags & kOggFirstPage) ? stream != open.end() : stream == open.end())
            break;
        if (flags & kOggFirstPage)
            open.push_back(serial);
        // The serial is searched for again because push_back may have invalidated the earlier
        // iterator. It is sure to be there: either it was found above or it has just been added,
        // as with a page that is both first and last.
        if (flags & kOggLastPage)
            open.erase(std::find(open.begin(), open.end(), serial));
        const quint64 packet = t + 27 + segments;
        // Moved on only after the page has passed all tests, so t is the end of the last good page
        // whenever the loop breaks. The title search below may give up with continue without
        // affecting the length.
        t = packet + body;
        if (titled)
            continue;
        // One packet type byte, six letters and the vendor length make 11 bytes. The
        // identification packet matches too, but its version field of 0 is then read as the vendor
        // length and turned away below.
        const quint8* head = file.At(packet, 11);
        if (!head || !Is(head + 1, "vorbis"))
            continue;
        const quint32 vendorLength = qFromLittleEndian<quint32>(head + 7);
        const quint8* vendor = vendorLength <= kOggMaxVendor ? file.At(packet + 11, vendorLength) : nullptr;
        if (!vendor || vendorLength < 4 || !Is(vendor, "Xiph"))
            continue;
        const QString found = VendorDate(QByteArray(reinterpret_cast<const char*>(vendor), vendorLength));
        if (!found.isEmpty())
            date = found;
        quint64 at = packet + 11 + vendorLength;
        const quint8* count = file.At(at, 4);
        // Capped so that a damaged count cannot keep the loop going for long.
        const quint32 comments = count ? std::min(qFromLittleEndian<quint32>(count), kOggMaxComments) : 0;
        at += 4;
        for (quint32 k = 0; k < comments; ++k) {
            const quint8* c = file.At(at, 4);
            if (!c)
                break;
            const quint32 length = qFromLittleEndian<quint32>(c);
            const quint8* text = file.At(at + 4, std::min<quint32>(length, 6));
            if (!text)
                break;
            if (length >= 6 && (Is(text, "title") || Is(text, "TITLE") || Is(text, "Title"))) {
                // Takes off the six bytes of "title=" and holds the rest to 128. For "TITLE=Blue"
                // the length is 10, so 4 bytes are read at at + 10, past the 4-byte length and the
                // key.
                const quint32 n = length <= 134 ? length - 6 : kOggTitleBytes;
                quint32 held = 0;
                const quint8* value = FileBytes(sector, at + 10, n, &held);
                strCarvedTitle = value ? TextUpToNul(value, held) : QString();
                // Set even if the value is empty: the first title entry ends the search for the
                // rest of the file, chained parts included.
                titled = true;
                break;
            }
            at += 4ull + length;
        }
    }
    entry->llSize = t;
    if (!date.isEmpty())
        ApplyDate(&strCarvedTitle, date, entry);
    return t;
}

// The length is the data offset at byte 4 plus the data size at byte 8, both big-endian: 24 and
// 8000 give 8024.
bool RawFileSys::CheckAu(tagNTDIR* entry, quint64 sector)
{
    // Tested before the entry is cleared, so a stopped scan leaves the entry as it was.
    if (Stopped())
        return false;
    ClearCarvedEntry(entry);
    CarvedFile file(*this, sector);
    const quint8* h = file.At(0, 12);
    if (!h || !Is(h, ".snd"))
        return false;
    // An unknown data size (all ones) means the samples run on: kept whole, not wrapped.
    entry->llSize = static_cast<quint64>(qFromBigEndian<quint32>(h + 8)) + qFromBigEndian<quint32>(h + 4);
    return true;
}

// The tracks are followed for as long as they carry their mark; the track count in the header is
// not consulted. At least one track is needed for a match.
bool RawFileSys::CheckMidi(tagNTDIR* entry, quint64 sector, quint8* skip)
{
    ClearCarvedEntry(entry);
    CarvedFile file(*this, sector);
    const quint8* h = file.At(0, 8);
    if (!h || !Is(h, "MThd"))
        return false;
    strCarvedTitle.clear();
    // The header states its own length: the usual 6 puts the first track at 14.
    quint64 pos = qFromBigEndian<quint32>(h + 4) + 8ull;
    bool found = false;
    while (!Stopped()) {
        const quint8* c = file.At(pos, 8);
        if (!c || !Is(c, "MTrk"))
            break;
        const quint32 length = qFromBigEndian<quint32>(c + 4);
        const quint8* name = file.At(pos + 8, 4);
        // Only a name event at the very start of a track is seen: delta time 0, then FF 03 and a
        // length byte. A later track with such an event replaces the title.
        if (name && name[0] == 0x00 && name[1] == 0xFF && name[2] == 0x03) {
            quint32 got = 0;
            const quint8* text = FileBytes(sector, pos + 12, std::min<quint32>(name[3], kMidiNameBytes), &got);
            strCarvedTitle = text ? TextUpToNul(text, got) : QString();
        }
        pos += length + 8ull;
        found = true;
        // An empty track still counts with its 8-byte header, but nothing is looked for behind it.
        if (length == 0)
            break;
    }
    if (!found)
        return false;
    entry->llSize = pos;
    *skip = 1;
    AppendSector(sector);
    return true;
}

bool RawFileSys::CheckRealAudio(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    CarvedFile file(*this, sector);
    const quint8* h = file.At(0, 16);
    if (!h || !Is(h, "\x2E\x72\x61\xFD"))
        return false;
    // With the .ra4 mark the big-endian length at byte 12 is stepped over together with the 16
    // bytes before its data; otherwise the RaTC chunk must stand at 8. A length of 60 gives 76,
    // and an RaTC length of 1000 then ends the file at 76 + 1000 + 8 = 1084.
    const quint64 pos = Is(h + 8, ".ra4") ? qFromBigEndian<quint32>(h + 12) + 16ull : 8;
    const quint8* c = file.At(pos, 8);
    if (!c || !Is(c, "RaTC"))
        return false;
    entry->llSize = pos + qFromBigEndian<quint32>(c + 4) + 8;
    return true;
}
