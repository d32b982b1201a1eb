#include "recovery/engine/fs/carving/CarvedWindow.h"
#include "recovery/engine/fs/carving/RawFileSys.h"

#include "recovery/engine/results/tagNTDIR.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

constexpr quint64 kScriptWindow = 5242880;
constexpr quint64 kLibraryWindow = 2097152;
constexpr quint64 kMailWindow = 5242880;
constexpr quint32 kSubjectMax = 64;
constexpr quint32 kSubjectMin = 4;
const char kFileMakerHeader[] = "\x00\x01\x00\x00\x00\x02\x00\x01\x00\x05\x00\x02\x00\x02\xC0";

bool PhotoCacheJpeg(const CarvedWindow& w, quint64 pos)
{
    return w.Is(pos, "\xFF\xD8\xFF\xE1\x00\xC4" "Exif", 10) || w.Is(pos, "\xFF\xD8\xFF\xE0\x00\x10" "JFIF", 10);
}

} // namespace

bool RawFileSys::CheckRps(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    const CarvedWindow w(*this, sector, 0, SectorSize());
    if (!w.Is(0, "FORM", 4) || !w.Is(8, "RPS2", 4))
        return false;
    entry->llSize = static_cast<quint64>(w.U32(4, 1)) + 8;
    return true;
}

bool RawFileSys::CheckMailDatabase(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    const CarvedWindow w(*this, sector, 0, 2ull * SectorSize());
    if (!w.Is(0, "\x00\x00\x00\x03\x00\x00\x00\x01", 8) && !w.Is(0, "\x00\x00\x00\x04\x00\x00\x00\x01", 8))
        return false;
    if (!w.Is(524, "\x01\x18\xC2\x00", 4))
        return false;
    entry->llSize = w.U32(44, 1);
    return entry->llSize != 0;
}

bool RawFileSys::CheckAppleScript(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    if (Stopped())
        return false;
    const CarvedWindow w(*this, sector, 0, kScriptWindow);
    if (!w.Is(0, "FasdUAS ", 8))
        return false;
    const qint64 end = w.Find("\xFA\xDE\xDE\xAD", 4, 8, kScriptWindow - 2);
    if (end < 0)
        return false;
    entry->llSize = quint64(end) + 4;
    return true;
}

bool RawFileSys::CheckITunesLibrary(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    const quint32 s = SectorSize();
    const CarvedWindow head(*this, sector, 0, 2ull * s);
    if (!head.Is(0, "<?xml ve", 8) || Stopped())
        return false;
    if (head.Find("iTunes", 6, 300, 2ull * s - 1) < 0)
        return false;
    const CarvedWindow w(*this, sector, 2ull * s, kLibraryWindow);
    if (!w.Read() || Stopped())
        return false;
    const qint64 end = w.Find("/pli", 4, 0, kLibraryWindow - 1);
    if (end < 0)
        return false;
    entry->llSize = 2ull * s + quint64(end) + 7;
    return true;
}

bool RawFileSys::CheckFileMaker(tagNTDIR* entry, quint64 sector, int variant)
{
    ClearCarvedEntry(entry);
    const quint32 s = SectorSize();
    const CarvedWindow w(*this, sector, 0, 20ull * s);
    if (!w.Is(0, kFileMakerHeader, 15))
        return false;
    static const char* const kVersions[] = {"Pro 3.0", "Pro 5.0", "Pro 7.0"};
    if (variant < 0 || variant > 2 || !w.Is(542, kVersions[variant], 7))
        return false;
    // A database whose block count is blank gets the largest size it can have.
    if (variant < 2)
        entry->llSize = w.U16(2058, 1) == 0 ? 4096ull * s : static_cast<quint64>(w.U32(2054, 1)) * 1024 + 2048;
    else
        entry->llSize = w.U16(4108, 1) == 0 ? 4096ull * s : (static_cast<quint64>(w.U32(4104, 1)) + 1) * 4096;
    return true;
}

bool RawFileSys::CheckIPhotoCache(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    if (Stopped())
        return false;
    const quint64 s = SectorSize();
    quint64 slot = 0;
    {
        const CarvedWindow head(*this, sector, 0, 25 * s);
        if (head.Is(0, "iPhotoSegmentCache", 18) && PhotoCacheJpeg(head, 8 * s))
            slot = 8 * s;
        else if (head.Is(0, "\x00\x00\x20\x00\x00\x00", 6) && PhotoCacheJpeg(head, 8 * s + 4))
            slot = 8 * s + 4;
        else
            return false;
    }
    if (Stopped())
        return false;
    quint64 withJpeg = 1;
    for (quint64 window = 2 * s;; window = 18 * s) {
        slot += 16 * s;
        const CarvedWindow w(*this, sector, slot, window);
        if (!w.Read())
            return false;
        if (!PhotoCacheJpeg(w, w.PosOf(slot)))
            break;
        ++withJpeg;
        if (Stopped())
            break;
    }
    if (withJpeg < 2)
        return false;
    entry->llSize = 8 * s + 16 * s * withJpeg;
    return true;
}

bool RawFileSys::CheckAppleMail(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    const quint32 s = SectorSize();
    const CarvedWindow head(*this, sector, 0, 2ull * s);
    if (!head.Read() || Stopped())
        return false;
    int k = -1;
    for (int i = 0; i <= 9 && k < 0; ++i) {
        if (head.Is(i, "Return-Path", 11) || head.Is(i, "Mime-Version", 12))
            k = i;
    }
    if (k < 0)
        return false;
    // The count line gives the message's length; the property list follows it.
    const quint64 end = k == 0 ? 0 : static_cast<quint64>(head.Atoi(0, static_cast<quint32>(k - 1))) + k;
    const CarvedWindow w(*this, sector, end, kMailWindow);
    if (!w.Read())
        return false;
    const quint64 p = w.PosOf(end);
    quint64 length = 0;
    if (!w.Is(p, "<?xml", 5)) {
        length = end + 1024ull * s;
    } else if (Stopped()) {
        length = end;
    } else {
        bool subjectSeen = false;
        quint64 q = p + 6;
        for (; q + 129 < kMailWindow; ++q) {
            if (w.Is(q, "</plist>", 8)) {
                length = end + (q - p) + 9;
                break;
            }
            if (!subjectSeen && w.Is(q, "<key>subject</key>", 18)) {
                subjectSeen = true;
                const quint64 from = q + 28;
                const qint64 close = w.Find("</string>", 9, from, from + kSubjectMax + 9);
                const QByteArray subject = w.Mid(from, close >= 0 ? quint32(close - from) : kSubjectMax);
                if (subject.size() >= int(kSubjectMin))
                    strCarvedTitle = CarvedText(subject);
                q = (close >= 0 ? quint64(close) + 9 : from + kSubjectMax) - 1;
                continue;
            }
            if (q >= w.Held()) {
                // Nothing but zeros beyond the source: the end cannot follow.
                q = kMailWindow - 129;
                break;
            }
            if ((q & 0xFFFF) == 0 && Stopped()) {
                length = end;
                break;
            }
        }
        if (length == 0)
            length = end + 2048 + q;
    }
    EndCarvedTitle(sector);
    entry->llSize = length;
    return true;
}

bool RawFileSys::CheckAppleWorks(tagNTDIR* entry, quint64 sector)
{
    constexpr quint64 kMaxSinceSkip = 1048575;
    // Every position costs one step; a damaged file cannot walk for ever.
    constexpr quint64 kMaxSteps = 64ull << 20;
    ClearCarvedEntry(entry);
    if (Stopped())
        return false;
    CarvedFile file(*this, sector);
    const quint8* h = file.At(0, 8);
    if (!h || std::memcmp(h + 3, "\0BOBO", 5) != 0)
        return false;
    // A byte-by-byte scan for the chunk tags; a chunk is jumped over whole.
    bool seenHdni = false;
    bool seenStyl = false;
    quint64 pos = 8;
    quint64 sinceSkip = 0;
    for (quint64 step = 0; step < kMaxSteps; ++step) {
        if (Stopped())
            return false;
        const quint8* t = file.At(pos, 9);
        if (!t)
            return false;
        const auto skipTo = [&](quint64 next) {
            if (next <= pos)
                return false;
            pos = next;
            sinceSkip = 0;
            t = file.At(pos, 9);
            return t != nullptr;
        };
        if (std::memcmp(t, "CHNK", 4) == 0) {
            const quint8* before = file.At(pos - 4, 4);
            quint64 size = qFromBigEndian<quint32>(before);
            if (size > 99)
                size -= 100;
            if (!skipTo(pos - 4 + size))
                return false;
        }
        const auto sized = [&](const char* tag, bool* once) {
            if (std::memcmp(t, tag, 4) != 0 || (once && *once))
                return true;
            if (once)
                *once = true;
            return skipTo(pos + 8 + qFromBigEndian<quint32>(t + 4));
        };
        if (!sized("DSET", nullptr) || !sized("HDNI", &seenHdni) || !sized("STYL", &seenStyl))
            return false;
        if (std::memcmp(t, "ETBL", 4) == 0) {
            entry->llSize = pos + 8 + qFromBigEndian<quint32>(t + 4);
            return true;
        }
        ++pos;
        if (++sinceSkip > kMaxSinceSkip) {
            entry->llSize = pos;
            return true;
        }
    }
    return false;
}
