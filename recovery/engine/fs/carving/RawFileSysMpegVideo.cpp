#include "recovery/engine/fs/carving/RawFileSys.h"

#include "recovery/engine/results/tagNTDIR.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

constexpr quint64 kMaxPackets = 1ull << 26;
constexpr quint64 kMaxMxfUnits = 1ull << 24;
// An elementary stream's sequence end is looked for in its first 20 MiB.
constexpr quint64 kElementarySearchBytes = 20971520;
constexpr quint32 kSearchChunk = 1u << 20;
constexpr quint32 kBdavPacket = 192;
// Start codes of a video stream lie closer than this to each other (a slice
// is one row of macroblocks); random bytes hold one in 16 MiB.
constexpr quint32 kMaxUnitGap = 256u << 10;
constexpr quint64 kMaxElementaryWalk = 1ull << 32;
// Zero bytes after an elementary stream's last picture that mark free space.
constexpr quint64 kMinFreeZeros = 8;

// Picture, slice, user data, sequence header, extension and group codes.
bool IsVideoCode(quint8 code)
{
    return code <= 0xAF || code == 0xB2 || code == 0xB3 || code == 0xB5 || code == 0xB8;
}

bool IsStartCode(const quint8* b, quint8 code)
{
    return b[0] == 0 && b[1] == 0 && b[2] == 1 && b[3] == code;
}

bool IsPrefix(const quint8* b)
{
    return b[0] == 0 && b[1] == 0 && b[2] == 1;
}

// The first start code `code` in bytes[0, n), or null. Looking for its last
// byte first is several times faster than a general search for all four.
const quint8* FindStartCode(const quint8* bytes, quint32 n, quint8 code)
{
    for (quint32 from = 3; from < n;) {
        const auto* at = static_cast<const quint8*>(std::memchr(bytes + from, code, n - from));
        if (!at)
            return nullptr;
        if (IsPrefix(at - 3))
            return at - 3;
        from = quint32(at - bytes) + 1;
    }
    return nullptr;
}

} // namespace

quint64 RawFileSys::WalkProgramStream(quint64 sector, bool needSystemHeader)
{
    CarvedFile file(*this, sector);
    quint64 p = 0;
    bool found = false;
    bool systemHeader = false;
    for (quint64 n = 0; n < kMaxPackets && !Stopped(); ++n) {
        const quint8* h = file.At(p, 6);
        if (!h || !IsPrefix(h))
            break;
        const quint8 code = h[3];
        if (code == 0xBA) {
            // MPEG-1 packs are 12 bytes; MPEG-2 packs 14 and their stuffing.
            if ((h[4] & 0xF0) == 0x20) {
                p += 12;
                continue;
            }
            const quint8* pack = file.At(p, 14);
            if (!pack || (pack[4] & 0xC0) != 0x40)
                break;
            p += 14 + (pack[13] & 7);
            continue;
        }
        if (code == 0xB9) {
            // The program end code has no length field; it closes the stream
            // unless a new pack follows.
            p += 4;
            const quint8* next = file.At(p, 4);
            if (!next || !IsStartCode(next, 0xBA))
                break;
            continue;
        }
        systemHeader = systemHeader || code == 0xBB;
        p += 6ull + qFromBigEndian<quint16>(h + 4);
        found = found || !needSystemHeader || systemHeader;
    }
    return found && EndsInSource(sector, p) ? p : 0;
}

bool RawFileSys::CheckMpegProgramStream(tagNTDIR* entry, quint64 sector, quint8* skip)
{
    ClearCarvedEntry(entry);
    quint32 got = 0;
    const quint8* h = FileBytes(sector, 0, 4, &got);
    if (!h || got < 4 || !IsStartCode(h, 0xBA))
        return false;
    const quint64 length = WalkProgramStream(sector, false);
    if (length == 0)
        return false;
    entry->llSize = length;
    *skip = 1;
    return true;
}

bool RawFileSys::CheckMpegVideo(tagNTDIR* entry, quint64 sector, quint8* skip)
{
    ClearCarvedEntry(entry);
    quint32 got = 0;
    const quint8* h = FileBytes(sector, 0, 80, &got);
    if (!h || got < 4)
        return false;
    if (IsStartCode(h, 0xBA)) {
        const quint64 length = WalkProgramStream(sector, true);
        if (length == 0)
            return false;
        entry->llSize = length;
        *skip = 1;
        return true;
    }
    if (!IsStartCode(h, 0xB3) || got < 16)
        return false;
    const bool header = IsStartCode(h + 12, 0xB8) || IsStartCode(h + 12, 0xB2) ||
                        (got >= 80 && IsStartCode(h + 76, 0xB2));
    if (!header || Stopped())
        return false;

    // The stream ends at a sequence end that no new sequence header follows.
    quint64 length = 0;
    quint64 pos = 0;
    while (pos + 8 <= kElementarySearchBytes) {
        const quint32 want = static_cast<quint32>(std::min<quint64>(kSearchChunk, kElementarySearchBytes - pos));
        const quint8* bytes = FileBytes(sector, pos, want, &got);
        if (!bytes || got < 8)
            break;
        const quint8* hit = FindStartCode(bytes, got, 0xB7);
        if (!hit) {
            pos += got - 3;
            continue;
        }
        const quint64 at = pos + quint64(hit - bytes);
        if (at + 8 > kElementarySearchBytes)
            break;
        length = at + 4;
        const quint8* next = FileBytes(sector, length, 4, &got);
        if (!next || got < 4 || !IsStartCode(next, 0xB3))
            break;
        pos = length;
    }
    entry->llSize = length != 0 ? length : ElementaryEndByPictures(sector);
    return true;
}

// The time code of the group-of-pictures header at `at` (hours, minutes,
// seconds and pictures, in that order of significance), -1 when unreadable.
qint64 RawFileSys::GroupTimeCode(quint64 sector, quint64 at)
{
    quint32 got = 0;
    const quint8* b = FileBytes(sector, at + 4, 4, &got);
    return b && got >= 4 ? qint64((qFromBigEndian<quint32>(b) >> 7) & 0xFFFFFF) : -1;
}

// An elementary stream without a sequence end, as some encoders leave it: its
// start codes are followed while each is a video code within reach of the one
// before. Coded data never holds three zero bytes that no start code ends, so
// such a run (free space after the file) ends the last picture's data, and a
// start code of another stream (a pack header, say) ends the stream there.
// A sequence header repeated within the stream is followed by a group whose
// time code runs on; one whose group starts the time code again (or repeats
// it after a run of free space) begins another stream, which ends this one
// before the zeros that lead to it. When random bytes follow instead, nothing
// marks where the last picture ends: the stream is cut before it. 0 when no
// picture was seen whole.
quint64 RawFileSys::ElementaryEndByPictures(quint64 sector)
{
    static const char kPrefix[] = {0, 0, 1};
    static const char kZeros[] = {0, 0, 0};
    quint64 pos = 0;
    quint64 lastPicture = 0;
    int pictures = 0;
    qint64 lastTimeCode = -1;
    // A sequence header met after a picture, and where the zeros before it begin.
    bool sequencePending = false;
    quint64 sequenceAt = 0;
    quint64 sequenceLead = 0;
    while (pos < kMaxElementaryWalk && !Stopped()) {
        quint32 got = 0;
        const quint8* bytes = FileBytes(sector, pos + 4, kMaxUnitGap, &got);
        if (!bytes || got < 4)
            break;
        const auto* hit = static_cast<const quint8*>(memmem(bytes, got - 1, kPrefix, 3));
        const quint8* unitEnd = hit ? hit : bytes + got;
        const auto* zeros = static_cast<const quint8*>(memmem(bytes, size_t(unitEnd - bytes), kZeros, 3));
        if (zeros) {
            // Zero bytes that run on into the next start code are its stuffing;
            // a short run amid other bytes may be chance.
            const quint8* run = std::find_if(zeros, unitEnd, [](quint8 b) { return b != 0; });
            const quint64 end = pos + 4 + quint64(zeros - bytes);
            const quint64 runEnd = pos + 4 + quint64(run - bytes);
            if (run != hit && (runEnd - end >= kMinFreeZeros || runEnd % SectorSize() == 0))
                return pictures >= 1 ? end : 0;
        }
        if (!hit)
            break;
        const quint8* code = hit + 3;
        const quint64 at = pos + 4 + quint64(hit - bytes);
        if (*code == 0xB7)
            return at + 4;
        if (!IsVideoCode(*code))
            return pictures >= 1 ? at : 0;
        if (*code == 0xB3 && pictures >= 1) {
            const quint8* lead = hit;
            while (lead > bytes && lead[-1] == 0)
                --lead;
            sequencePending = true;
            sequenceAt = at;
            sequenceLead = pos + 4 + quint64(lead - bytes);
        } else if (*code == 0xB8) {
            const qint64 timeCode = GroupTimeCode(sector, at);
            const bool again = timeCode >= 0 && lastTimeCode >= 0
                               && (timeCode < lastTimeCode
                                   || (timeCode == lastTimeCode && sequenceAt - sequenceLead >= kMinFreeZeros));
            if (sequencePending && again)
                return sequenceLead;
            lastTimeCode = timeCode;
            sequencePending = false;
        } else if (*code == 0x00) {
            lastPicture = at;
            ++pictures;
            sequencePending = false;
        }
        pos = at;
    }
    return pictures >= 2 ? lastPicture : 0;
}

bool RawFileSys::CheckAvchd(tagNTDIR* entry, quint64 sector, quint8* skip)
{
    ClearCarvedEntry(entry);
    CarvedFile file(*this, sector);
    const quint8* h = file.At(0, 219);
    if (!h || h[4] != 0x47 || h[5] != 0x40 ||
        (std::memcmp(h + 215, "HDMV", 4) != 0 && std::memcmp(h + 215, "HDPR", 4) != 0))
        return false;
    // p: the start of a 192-byte packet (its 4-byte arrival time stamp, then
    // the sync byte). The stream ends before a packet without its sync byte
    // or whose time stamp runs backwards.
    quint64 p = 0;
    quint32 stamp = qFromBigEndian<quint32>(h);
    while (!Stopped()) {
        const quint8* packet = file.At(p, 5);
        if (!packet || packet[4] != 0x47)
            break;
        const quint32 next = qFromBigEndian<quint32>(packet);
        if (next < stamp)
            break;
        stamp = next;
        p += kBdavPacket;
    }
    if (p == 0 || !EndsInSource(sector, p))
        return false;
    entry->llSize = p;
    *skip = 1;
    return true;
}

bool RawFileSys::CheckMxf(tagNTDIR* entry, quint64 sector, quint8* skip)
{
    static const quint8 kPartition[] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01};
    static const quint8 kUnitKeys[][4] = {{0x06, 0x0E, 0x2B, 0x34}, {0x80, 0x53, 0x08, 0x00}, {0x96, 0x13, 0xB3, 0x8A}};
    ClearCarvedEntry(entry);
    CarvedFile file(*this, sector);
    const quint8* h = file.At(0, 8);
    if (!h || std::memcmp(h, kPartition, 8) != 0)
        return false;
    // Key, BER length (short form, or 0x80 + up to eight length bytes), value.
    quint64 p = 0;
    bool found = false;
    for (quint64 n = 0; n < kMaxMxfUnits && !Stopped(); ++n) {
        const quint8* unit = file.At(p, 17);
        if (!unit)
            break;
        bool known = false;
        for (const auto& key : kUnitKeys)
            known = known || std::memcmp(unit, key, 4) == 0;
        if (!known)
            break;
        const quint8 ber = unit[16];
        quint64 header = 17;
        quint64 length = ber;
        if (ber & 0x80) {
            const quint32 count = ber & 0x7F;
            const quint8* bytes = count >= 1 && count <= 8 ? file.At(p + 17, count) : nullptr;
            if (!bytes)
                break;
            length = 0;
            for (quint32 i = 0; i < count; ++i)
                length = length << 8 | bytes[i];
            header += count;
        }
        quint64 end = 0;
        if (__builtin_add_overflow(p, header, &end) || __builtin_add_overflow(end, length, &end))
            break;
        p = end;
        found = found || n > 0;
    }
    if (!found || !EndsInSource(sector, p))
        return false;
    entry->llSize = p;
    *skip = 1;
    return true;
}
