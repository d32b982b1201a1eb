/*
 * Decides whether a video container, or a file of the kind CheckMoi takes, starts at a given
 * sector, and how long it is. Every check first clears the entry, then tests the leading bytes and
 * returns false when they do not fit. Lengths come from walking chunks or pages, or from a header
 * field in CheckMoi. Titles and dates travel beside the length, in strCarvedTitle and the entry,
 * so a caller has to take them before the next check runs.
 */
#include "recovery/engine/fs/carving/RawFileSys.h"

#include "recovery/engine/results/tagNTDIR.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

constexpr quint64 kMaxChunks = 1ull << 20;
constexpr quint32 kRealDateBytes = 128;
// Of an "MDPR" chunk only this much is searched for the date properties.
constexpr quint32 kRealPropertyBytes = 64u << 10;
constexpr quint32 kRealDataHeader = 18;
constexpr quint32 kRealPacketHeader = 12;

// The caller must hold at least strlen(text) bytes at b, since no length is checked here. The text
// cannot contain a zero byte, because strlen would end there.
bool Is(const quint8* b, const char* text)
{
    return std::memcmp(b, text, std::strlen(text)) == 0;
}

// The date property of a RealMedia stream header: the last "Creation Date"
// or "Modification Date" value in it.
QByteArray RealMediaDate(const quint8* chunk, quint32 held)
{
    QByteArray date;
    // Four more bytes follow the name, then a big-endian 16-bit length, then the value: a
    // "Creation Date" at i = 100 has its length at 117 and its value at 119.
    for (quint32 i = 4; i + 17 < held; ++i) {
        quint32 lengthAt = 0;
        if (std::memcmp(chunk + i, "Creation Date", 13) == 0)
            lengthAt = i + 17;
        else if (i + 21 < held && std::memcmp(chunk + i, "Modification Date", 17) == 0)
            lengthAt = i + 21;
        if (lengthAt == 0 || lengthAt + 2 > held)
            continue;
        const quint32 length = qFromBigEndian<quint16>(chunk + lengthAt);
        const quint32 from = lengthAt + 2;
        // The smallest limit wins, so a stated length of 100 with 60 bytes left copies 60. A
        // stated length of 0 gives an empty value that is not null and still counts as found.
        date = QByteArray(reinterpret_cast<const char*>(chunk + from),
                          static_cast<int>(std::min({length, kRealDateBytes, held - from})));
        i = from;
    }
    return date;
}

} // namespace

// Steps over top-level chunks from behind the 12-byte RIFF header, 8 bytes plus the stated size
// each. A chunk of another kind, or an unreadable one, ends the file where the last accepted chunk
// ended. With a LIST of 4000 bytes and an idx1 of 160, p goes 12, 4020, 4188.
bool RawFileSys::CheckDivx(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    CarvedFile file(*this, sector);
    const quint8* h = file.At(0, 116);
    if (!h || !Is(h, "RIFF") || !(Is(h + 112, "DIVX") || Is(h + 112, "divx") || Is(h + 112, "xvid")) || Stopped())
        return false;
    quint64 p = 12;
    bool passed = false;
    for (quint64 n = 0; n < kMaxChunks; ++n) {
        const quint8* c = file.At(p, 8);
        if (!c)
            break;
        const quint64 size = qFromLittleEndian<quint32>(c + 4);
        if (Is(c, "idx1")) {
            p += 8 + size;
            passed = true;
            break;
        }
        if (!Is(c, "LIST") && !Is(c, "JUNK") && !Is(c, "MTDA"))
            break;
        p += 8 + size;
        passed = true;
        if (Stopped())
            break;
    }
    if (!passed || !EndsInSource(sector, p))
        return false;
    entry->llSize = p;
    return true;
}

// The end of a RealMedia data chunk at p by its packets (version 0 or 1,
// each stating its own length), or 0 when they do not walk: writers do not
// all state the chunk's size right.
quint64 RawFileSys::RealDataEnd(quint64 sector, quint64 p)
{
    CarvedFile file(*this, sector);
    const quint8* c = file.At(p, kRealDataHeader);
    if (!c)
        return 0;
    const quint32 packets = qFromBigEndian<quint32>(c + 10);
    quint64 q = p + kRealDataHeader;
    for (quint32 i = 0; i < packets; ++i) {
        if ((i & 0xFFFF) == 0 && Stopped())
            return 0;
        const quint8* h = file.At(q, 4);
        const quint32 length = h ? qFromBigEndian<quint16>(h + 2) : 0;
        // A length below the packet header's own 12 bytes cannot be right, and refusing it also
        // ensures that q advances with every packet.
        if (!h || qFromBigEndian<quint16>(h) > 1 || length < kRealPacketHeader)
            return 0;
        q += length;
    }
    return packets != 0 ? q : 0;
}

// Walks chunks whose big-endian size includes their header, gathering the duration from PROP and
// the date from MDPR. Headers alone are not enough: an index or data chunk must turn up.
bool RawFileSys::CheckRealMedia(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    CarvedFile file(*this, sector);
    quint64 p = 0;
    quint32 milliseconds = 0;
    bool found = false;
    bool data = false;
    QByteArray date;
    for (quint64 n = 0; n < kMaxChunks && !Stopped(); ++n) {
        const quint8* c = file.At(p, 8);
        if (!c)
            break;
        const quint32 size = qFromBigEndian<quint32>(c + 4);
        if (Is(c, ".RMF") || Is(c, "CONT") || Is(c, "DATA")) {
            data = data || Is(c, "DATA");
            const quint64 end = Is(c, "DATA") ? RealDataEnd(sector, p) : 0;
            if (end != 0) {
                // Eight zero bytes may close the chunks.
                const quint8* next = file.At(end, 8);
                p = next && std::all_of(next, next + 8, [](quint8 b) { return b == 0; }) ? end + 8 : end;
                continue;
            }
        } else if (Is(c, "PROP")) {
            const quint8* prop = file.At(p, 34);
            milliseconds = prop ? qFromBigEndian<quint32>(prop + 30) : 0;
        } else if (Is(c, "MDPR")) {
            quint32 held = 0;
            const quint8* chunk = FileBytes(sector, p, std::min(size, kRealPropertyBytes), &held);
            const QByteArray value = chunk ? RealMediaDate(chunk, held) : QByteArray();
            if (!value.isNull())
                date = value;
        } else if (Is(c, "INDX") || Is(c, "RMMD")) {
            const quint8* index = file.At(p, 20);
            if (!index)
                break;
            const quint32 next = qFromBigEndian<quint32>(index + 16);
            found = true;
            if (next == 0) {
                // The last index has no successor, so its end is reckoned from its entries: 10 of
                // them make 20 + 140 = 160 bytes. The 64-bit constant keeps a large count from
                // overflowing.
                p += 20 + 14ull * qFromBigEndian<quint32>(index + 10);
                break;
            }
            // The link is an offset from the file's start, and only one that leads forward is
            // followed as such, so a chain cannot loop.
            if (next > p) {
                p = next;
                continue;
            }
            p += next;
            break;
        } else {
            break;
        }
        if (size == 0)
            break;
        p += size;
    }
    // A file without an index ends with its data chunk.
    found = found || data;
    if (!found || !EndsInSource(sector, p))
        return false;
    entry->llSize = p;
    strCarvedTitle = FormatDuration(milliseconds / 1000);
    strCarvedTitle.replace(QLatin1Char(':'), QLatin1Char('-'));
    if (!date.isNull()) {
        char* text = reinterpret_cast<char*>(entry->reserved106);
        std::memset(text, 0, 32);
        int k = 0;
        // Separators are dropped, so "2003-05-06 10:11:12" becomes "20030506101112". Stopping at k
        // = 31 leaves the last of the 32 cleared bytes as a terminator.
        for (int i = 0; i < std::min(32, static_cast<int>(date.size())) && date[i] != '\0' && k < 31; ++i) {
            if (date[i] != ':' && date[i] != ' ' && date[i] != '-')
                text[k++] = date[i];
        }
        AppendSector(sector);
    }
    return true;
}

// Any one of several marks is enough; WalkOggPages then has the last word, zero meaning refusal.
// Offsets 28 and 29 fit a first page with one segment: 27 bytes of page header, one segment byte,
// then the packet.
bool RawFileSys::CheckOgm(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    quint32 got = 0;
    const quint8* h = FileBytes(sector, 0, 35, &got);
    if (!h || got < 35)
        return false;
    static const quint8 kSerial[] = {0x60, 0xAE, 0xA6, 0x46};
    CarvedFile file(*this, sector);
    // The second stream is looked at last, only when the first page settles nothing.
    if (!Is(h + 29, "theora") && !Is(h + 29, "video") && !Is(h + 28, "fish") && std::memcmp(h + 14, kSerial, 4) != 0 &&
        !OggSecondStreamIsTheora(file))
        return false;
    if (Stopped())
        return false;
    strCarvedTitle.clear();
    return WalkOggPages(entry, sector) != 0;
}

bool RawFileSys::CheckMoi(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    CarvedFile file(*this, sector);
    const quint8* h = file.At(0, 232);
    if (!h || !Is(h, "V6") || std::memcmp(h + 218, h + 230, 2) != 0)
        return false;
    entry->llSize = static_cast<quint64>(qFromBigEndian<quint32>(h + 2)) + 2;
    const auto two = [](quint32 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    // Year 2008, month 3, day 7, 14:05 and 12,345 milliseconds give "2008-03-0714:05:12"; the
    // fraction of a second is cut off.
    const QString date = QString::number(qFromBigEndian<quint16>(h + 6)) + QLatin1Char('-') + two(h[8]) +
                         QLatin1Char('-') + two(h[9]) + two(h[10]) + QLatin1Char(':') + two(h[11]) + QLatin1Char(':') +
                         QString::number(qFromBigEndian<quint16>(h + 12) / 1000);
    // The recording time, in brackets, names the file twice over.
    strCarvedTitle.clear();
    ApplyDate(&strCarvedTitle, date, entry);
    ApplyDate(&strCarvedTitle, date, entry);
    return true;
}

// A motion-JPEG movie: header chunks ("_TXT", "_SND", "_VID", each with its
// length) to "HEND", then sound and video frames (time, length) to "DONE".
bool RawFileSys::CheckSmjpeg(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    CarvedFile file(*this, sector);
    const quint8* head = file.At(0, 16);
    // Is would not do here: the mark begins with a zero byte, so strlen would make it compare
    // nothing.
    if (!head || std::memcmp(head, "\x00\x0ASMJPEG", 8) != 0 || qFromBigEndian<quint32>(head + 8) != 0)
        return false;
    quint64 p = 16;
    bool data = false;
    for (quint64 n = 0; n < kMaxChunks && !Stopped(); ++n) {
        // Only four bytes are asked for at first, because DONE has no length behind it and may be
        // the last thing in the source.
        const quint8* c = file.At(p, 4);
        if (!c)
            return false;
        if (!data && Is(c, "HEND")) {
            data = true;
            p += 4;
            continue;
        }
        if (data && Is(c, "DONE")) {
            if (!EndsInSource(sector, p + 4))
                return false;
            entry->llSize = p + 4;
            return true;
        }
        const bool known = data ? Is(c, "sndD") || Is(c, "vidD") : Is(c, "_TXT") || Is(c, "_SND") || Is(c, "_VID");
        const quint32 lengthAt = data ? 8 : 4;
        const quint8* h = known ? file.At(p, lengthAt + 4) : nullptr;
        if (!h)
            return false;
        // A frame has its time before the length, a header chunk does not. A frame of 1000 bytes
        // moves p by 8 + 4 + 1000 = 1012.
        p += lengthAt + 4ull + qFromBigEndian<quint32>(h + lengthAt);
    }
    return false;
}
