// Camera raws that are not TIFF files themselves: Minolta's block layout.
#include "recovery/engine/fs/carving/RawFileSys.h"

#include "recovery/engine/fs/carving/TiffDirectory.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <algorithm>
#include <cstring>

using namespace TiffTag;

namespace {

// The block area of a Minolta raw is tens of kilobytes; its length field can
// say anything up to 4 GiB, so no more than this is read.
constexpr quint64 kMaxMrwBlockArea = 8u << 20;

} // namespace

bool RawFileSys::CheckMinoltaMrw(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    const quint32 sectorSize = SectorSize();
    TiffWindow a(*this, sector, 1, 1);
    if (!a.Load(0) || std::memcmp(a.At(0, 4), "\0MRM", 4) != 0)
        return false;
    const quint64 areaLength = a.U32(4);
    const quint64 z = std::min((areaLength + sectorSize - 1) / sectorSize * sectorSize, kMaxMrwBlockArea);
    if (z <= 4 || Stopped() || !a.Load(0, static_cast<quint32>(z / sectorSize)))
        return false;

    CameraTexts texts;
    quint64 width = 0, height = 0;
    bool found = false;
    bool stopped = false;
    const auto isBlock = [&](quint64 p, const char* name) { return std::memcmp(a.At(p, 4), name, 4) == 0; };
    for (quint64 p = 0; a.Inside(p + 4) && !stopped; ++p) {
        if (Stopped())
            break;
        if (isBlock(p, "\0WBG") || isBlock(p, "\0RIF") || isBlock(p, "\0PAD")) {
            if (a.Inside(p + 8))
                p += a.U32(p + 4);
        } else if (isBlock(p, "\0PRD")) {
            height = a.U16(p + 16);
            width = a.U16(p + 18);
            const quint64 bits = a.Inside(p + 24) && *a.At(p + 24, 1) ? *a.At(p + 24, 1) : 12;
            // In 64 bits: a damaged block must not wrap the length round.
            const quint64 length = areaLength + 8 + width * height * bits / 8;
            entry->llSize = length;
            found = true;
        } else if (isBlock(p, "\0TTW")) {
            if (!a.Inside(p + 12))
                break;
            if (std::memcmp(a.At(p + 8, 4), "MM\0\x2A", 4) != 0)
                continue;
            // A big-endian TIFF structure: date, make and the maker note's preview.
            const quint64 t = p + 8;
            quint64 reached = t + 9;
            quint64 exif = 0;
            const auto track = [&](const TiffEntry& e) { reached = std::max(reached, e.pos + 12); };
            a.Walk(t + 8, [&](const TiffEntry& e) {
                track(e);
                const quint64 n = e.DataSize();
                if ((e.tag == DateTime || e.tag == Make) && n != 0 && n < z && e.whole) {
                    if (e.tag == DateTime) {
                        texts.dated = true;
                        texts.date = a.Text(t + e.value, n);
                    } else if (n <= sizeof(texts.text) && a.Holds(t + e.value, n)) {
                        std::memset(texts.text, 0, sizeof(texts.text));
                        std::memcpy(texts.text, a.At(t + e.value, n), n);
                    }
                } else if (e.tag == ExifIfd) {
                    exif = e.whole ? t + e.value : 0;
                    return false;
                }
                return true;
            });
            stopped = Stopped();
            quint64 note = 0;
            if (exif != 0 && !stopped)
                a.Walk(exif, [&](const TiffEntry& e) {
                    track(e);
                    if (e.tag == MakerNote)
                        note = e.whole ? t + e.value : 0;
                    return e.tag != MakerNote;
                });
            if (note != 0 && !stopped)
                a.Walk(note, [&](const TiffEntry& e) {
                    track(e);
                    if (e.tag == 0x0088)
                        entry->dwImage1Offset = static_cast<quint32>(t + e.value);
                    else if (e.tag == 0x0089)
                        entry->dwImage1Length = e.value;
                    return !(e.tag == 0x0089 && entry->dwImage1Offset != 0);
                });
            stopped = stopped || Stopped();
            p = reached - 1;
        }
    }
    if (!found)
        return false;
    AppendCameraTitle(entry, texts.Date(), texts.Text(), width, height, sector);
    if (entry->dwImage1Offset == 0)
        entry->dwImage1Length = static_cast<quint32>(entry->llSize);
    return true;
}

namespace {

// Canon's and Sigma's files are searched in their first 20 MiB.
constexpr quint64 kHeadBytes = 20971520;

quint32 HeadSectors(quint32 sectorSize)
{
    return static_cast<quint32>((kHeadBytes + sectorSize - 1) / sectorSize);
}

// The first place of `pattern` in the window at or after from; 0 with *found false when none.
quint64 Search(const TiffWindow& w, quint64 from, const char* pattern, quint32 n, quint64 limit, bool* found)
{
    *found = false;
    for (quint64 p = from; p < limit && w.Holds(p, n); ++p) {
        if (std::memcmp(w.At(p, n), pattern, n) == 0) {
            *found = true;
            return p;
        }
        if ((p & 0xFFFF) == 0 && w.Stopped())
            return 0;
    }
    return 0;
}

void FinishPreview(tagNTDIR* entry)
{
    if (entry->dwImage1Offset == 0)
        entry->dwImage1Length = static_cast<quint32>(entry->llSize);
}

// A text entry of a directory whose offsets count from base.
TiffEntry Rebased(TiffEntry e, quint64 base)
{
    e.value = static_cast<quint32>(e.value + base);
    return e;
}

} // namespace

bool RawFileSys::CheckCanonCrw(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    // The header first: only a heap file is worth the long read.
    TiffWindow w(*this, sector, HeadSectors(SectorSize()), 0);
    if (!w.Load(0, 1) || std::memcmp(w.At(0, 2), "II", 2) != 0 || std::memcmp(w.At(6, 8), "HEAPCCDR", 8) != 0 ||
        !w.Load(0))
        return false;
    if (Stopped())
        return true;
    const quint64 heap = w.U32(2);
    bool found = false;
    const quint64 match = Search(w, heap, "\x31\x10\x22\0\0\0", 6, kHeadBytes, &found);
    quint64 text = 0, info = 0, block = 0, props = 0;
    bool sized = false;
    for (quint64 r = match + 6; found && !Stopped() && w.Holds(r, 10);) {
        const quint32 type = w.U16(r);
        const quint32 size = w.U32(r + 2);
        const quint64 offset = w.U32(r + 6);
        if (type == 0x0816) {
            text = offset;
        } else if (type == 0x1810) {
            info = offset;
        } else if (type == 0x2807) {
            block = offset;
        } else if (type == 0x2007 || type == 0x2008) {
            quint32& at = type == 0x2007 ? entry->dwImage1Offset : entry->dwImage2Offset;
            at = static_cast<quint32>(offset + heap);
            (type == 0x2007 ? entry->dwImage1Length : entry->dwImage2Length) = size;
        } else if (type == 0x300A) {
            // The ImageProps heap: its record table closes the file.
            props = offset;
            const quint64 table = heap + w.U32(r + 10);
            entry->llSize = table + 10ull * w.U16(table) + 6;
            sized = true;
            break;
        }
        r += type == 0x300B ? 16 : 10;
    }
    if (!sized)
        props = 0;

    const quint64 p = heap + props;
    quint64 width = 0, height = 0;
    if (w.Inside(p + text)) {
        const quint64 cap = std::min<quint64>(info, 128);
        strCarvedTitle = cap >= 4 ? QString::fromLatin1(w.Text(p + text, cap - 4)) : QString();
    }
    if (w.Inside(p + info + 8)) {
        width = w.U32(p + info);
        height = w.U32(p + info + 4);
    }
    if (w.Inside(p + block + 128)) {
        const quint64 at = p + block + 32;
        strCarvedTitle += QString::fromLatin1(w.Text(at, std::min<quint64>(127, w.Start() + w.Size() - at)));
    }
    AppendDimensions(width, height, sector);
    FinishPreview(entry);
    return true;
}

bool RawFileSys::CheckFujiRaf(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    const quint32 sectorSize = SectorSize();
    TiffWindow w(*this, sector, 3, 1);
    if (!w.Load(0) || std::memcmp(w.At(0, 8), "FUJIFILM", 8) != 0)
        return false;
    const quint64 span = 3ull * sectorSize;
    bool found = false;
    const quint64 j0 = Stopped() ? 0 : Search(w, 0, "\xFF\xD8\xFF\xE1", 4, span - 4, &found);
    const quint64 j = found ? j0 : span - 4;
    const quint64 t = found ? j + 12 : 12;
    const bool bigExif = found && w.Inside(j + 16) && std::memcmp(w.At(t, 4), "MM\0\x2A", 4) == 0;
    // The header words before the JPEG, big-endian; those before the file's start read 0.
    const auto before = [&](quint64 back) { return j >= back ? w.U32(j - back) : 0; };
    if (bigExif) {
        entry->llSize = static_cast<quint64>(before(4)) + before(8);
        entry->dwImage1Offset = before(24);
        entry->dwImage1Length = before(20);
    } else {
        entry->llSize = static_cast<quint64>(before(44)) + before(48);
        entry->dwImage1Length = before(60);
        entry->dwImage1Offset = before(64);
    }

    // The JPEG's Exif data name the camera and hold a thumbnail.
    CameraTexts texts;
    TiffWindow first(*this, sector, 3, bigExif ? 1 : 0);
    TiffWindow dir(*this, sector, 3, bigExif ? 1 : 0);
    first.Load(0);
    const quint64 ifd0 = first.U32(t + 4);
    if (ifd0 != 0 && dir.Load(t + ifd0)) {
        bool ok = false;
        const quint64 next = dir.NextDirectory(t + ifd0, &ok);
        dir.Walk(t + ifd0, [&](const TiffEntry& e) {
            const TiffEntry at = Rebased(e, t);
            if (!first.Holds(at.value, e.DataSize()))
                return true;
            if (e.tag == Make)
                texts.AddMaker(first, at);
            else if (e.tag == Model)
                texts.AddModel(first, at);
            else if (e.tag == DateTime)
                texts.SetDate(first, at);
            return true;
        });
        if (next != 0)
            dir.LoadAndWalk(t + next, [&](const TiffEntry& e) {
                return TakeJpeg(e, &entry->dwImage2Offset, &entry->dwImage2Length, t);
            });
    }
    strCarvedTitle.clear();
    AppendCameraTitle(entry, texts.Date(), texts.Text(), 0, 0, sector);
    FinishPreview(entry);
    return true;
}

bool RawFileSys::CheckSigmaX3f(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    TiffWindow w(*this, sector, HeadSectors(SectorSize()), 0);
    if (!w.Load(0, 1) || std::memcmp(w.At(0, 4), "FOVb", 4) != 0 || !w.Load(0))
        return false;
    bool found = false;
    const quint64 d = Search(w, 0, "SECd\0\0\2\0", 8, kHeadBytes - 8, &found);
    const quint64 count = found && w.Inside(d + 12) ? w.U32(d + 8) : 0;
    if (!found || !w.Inside(d + 12 * count + 80))
        return true;
    entry->llSize = static_cast<quint64>(w.U32(d + 72)) + 76;

    // The first image section that holds a JPEG with Exif data is the preview.
    quint64 width = 0, height = 0, section = 0;
    for (quint64 i = 0; i < count && !Stopped() && w.Holds(d + 12 + 12 * i, 8); ++i) {
        section = w.U32(d + 12 + 12 * i);
        if (!w.Holds(section, 32))
            break;
        if (std::memcmp(w.At(section, 8), "SECi\0\0\2\0", 8) != 0 ||
            std::memcmp(w.At(section + 28, 4), "\xFF\xD8\xFF\xE1", 4) != 0)
            continue;
        width = w.U32(section + 16);
        height = w.U32(section + 20);
        entry->dwImage1Offset = static_cast<quint32>(section + 28);
        // The section's length less its header; a shorter section has no preview to save.
        const quint32 sectionLength = w.U32(d + 12 + 12 * i + 4);
        entry->dwImage1Length = sectionLength > 30 ? sectionLength - 30 : 0;
        break;
    }

    // Its big-endian Exif data name the camera and point at a second preview.
    CameraTexts texts;
    const quint64 t = section + 40;
    if (w.Holds(t, 4) && std::memcmp(w.At(t, 4), "MM\0\x2A", 4) == 0) {
        w.SetOrder(1);
        bool dng = false;
        quint64 exif = 0;
        w.Walk(t + 8, [&](const TiffEntry& e) {
            const TiffEntry at = Rebased(e, t);
            if (e.tag == Make)
                texts.AddMaker(w, at);
            else if (e.tag == Model)
                texts.AddModel(w, at);
            else if (e.tag == DateTime)
                texts.SetDate(w, at);
            else if (e.tag == DngVersion)
                dng = true;
            else if (e.tag == ExifIfd)
                exif = e.value;
            return e.tag != ExifIfd;
        });
        if (dng) {
            const QByteArray date = texts.date;
            const bool dated = texts.dated;
            texts = CameraTexts();
            texts.date = date;
            texts.dated = dated;
        }
        quint64 note = 0;
        if (!dng && exif != 0 && w.Inside(t + exif))
            w.Walk(t + exif, [&](const TiffEntry& e) {
                if (e.tag == MakerNote)
                    note = e.value + t + 10;
                return e.tag != MakerNote;
            });
        if (note != 0)
            w.Walk(note, [&](const TiffEntry& e) {
                return TakeOffsetAndLength(e, 0x001A, 0x001B, &entry->dwImage2Offset, &entry->dwImage2Length, t);
            });
    }
    AppendCameraTitle(entry, texts.Date(), texts.Text(), width, height, sector);
    FinishPreview(entry);
    return true;
}
